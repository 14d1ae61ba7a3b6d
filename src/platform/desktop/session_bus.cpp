#include "platform/desktop/session_bus.hpp"

namespace tovanel {

std::string take_gerror(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

std::expected<BusConnectionPtr, std::string> connect_session_bus(
    const std::optional<std::string>& address) {
  GError* error = nullptr;
  GDBusConnection* connection =
      address
          ? g_dbus_connection_new_for_address_sync(
                address->c_str(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error)
          : g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!connection) return std::unexpected("no session bus: " + take_gerror(error));
  return BusConnectionPtr(connection);
}

std::expected<VariantPtr, std::string> call_bus_method(GDBusConnection* connection,
                                                       const BusMethod& method,
                                                       GVariant* parameters,
                                                       const GVariantType* reply_type,
                                                       int timeout_ms) {
  GError* error = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(
      connection, method.destination, method.path, method.interface, method.method, parameters,
      reply_type, G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms, nullptr, &error));
  if (!reply) return std::unexpected(take_gerror(error));
  return reply;
}

}  // namespace tovanel
