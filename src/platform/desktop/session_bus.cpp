/*
 * Wraps GDBus's blocking calls so that a failure comes back as text or as an empty optional
 * instead of a GError. A connection from connect_session_bus is passed to call_bus_method, and the
 * two name queries use that same call to ask the bus daemon itself. Connections and replies are
 * held by owning pointers, and each GError ends in take_gerror.
 */
#include "platform/desktop/session_bus.hpp"

#include <string_view>

namespace tovanel {

// The message is copied first, as freeing the error frees its text too.
std::string take_gerror(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

Result<BusConnectionPtr, std::string> connect_session_bus(
    const std::optional<std::string>& address) {
  GError* error = nullptr;
  // A connection by address needs both flags: one authenticates as the client, the other has GDBus
  // register with the bus daemon, which expects that before other calls.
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

Result<VariantPtr, std::string> call_bus_method(GDBusConnection* connection,
                                                const BusMethod& method, GVariant* parameters,
                                                const GVariantType* reply_type, int timeout_ms) {
  GError* error = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(
      connection, method.destination, method.path, method.interface, method.method, parameters,
      reply_type, G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms, nullptr, &error));
  if (!reply) return std::unexpected(take_gerror(error));
  return reply;
}

namespace {

// The method is left null; each query fills it in on its own copy.
constexpr BusMethod kBusDaemon{"org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", nullptr};
constexpr int kBusDaemonTimeoutMs = 5000;

}  // namespace

std::optional<bool> name_has_owner(GDBusConnection* connection, const char* name) {
  BusMethod method = kBusDaemon;
  method.method = "NameHasOwner";
  // GDBus checks the reply against "(b)" and reports a mismatch as an error, so the unpacking
  // below only meets that type.
  auto reply = call_bus_method(connection, method, g_variant_new("(s)", name),
                               G_VARIANT_TYPE("(b)"), kBusDaemonTimeoutMs);
  if (!reply) return std::nullopt;
  // "b" writes a gboolean, which is as wide as an int, so a bool can't take its place here.
  gboolean owned = FALSE;
  g_variant_get(reply->get(), "(b)", &owned);
  return owned != FALSE;
}

std::optional<bool> name_activatable(GDBusConnection* connection, const char* name) {
  BusMethod method = kBusDaemon;
  method.method = "ListActivatableNames";
  auto reply =
      call_bus_method(connection, method, nullptr, G_VARIANT_TYPE("(as)"), kBusDaemonTimeoutMs);
  if (!reply) return std::nullopt;
  GVariantIter* names = nullptr;
  g_variant_get(reply->get(), "(as)", &names);
  bool found = false;
  const gchar* listed = nullptr;
  // "&s" lends a pointer into the reply: it must not be freed and is valid only while the reply
  // lives.
  while (!found && g_variant_iter_next(names, "&s", &listed)) {
    found = std::string_view(listed) == name;
  }
  // Unpacking "as" allocated this iterator, so it is freed whether or not the name was found.
  g_variant_iter_free(names);
  return found;
}

}  // namespace tovanel
