/*
 * Chooses a way to learn how long the user has been idle and reads that time over the session bus
 * where the desktop offers it. On X11 the choice is made at once. Elsewhere the candidates are
 * gathered in order of preference and each is asked for a reading, until one answers and is handed
 * to the caller.
 */
#include <vector>

#include "platform/desktop/desktop_facilities.hpp"
#include "platform/desktop/session_bus.hpp"
#include "platform/desktop/session_type.hpp"
#include "platform/desktop/wayland_outputs.hpp"
#include "platform/idle_time.hpp"

namespace tovanel {
namespace {

constexpr int kCallTimeoutMs = 2000;

// One method of the session bus that answers a number; the connection is
// kept between queries.
class BusIdleTime final : public IdleTime {
 public:
  BusIdleTime(std::optional<std::string> bus_address, BusMethod method, const char* reply_type,
              std::chrono::milliseconds unit)
      : bus_address_(std::move(bus_address)),
        method_(method),
        reply_type_(reply_type),
        unit_(unit) {}

  // Connects on the first query and again once the bus has closed the connection. A failed query
  // gives no value but keeps the object usable, so a later one can succeed.
  std::optional<std::chrono::milliseconds> idle() override {
    if (!connection_ || g_dbus_connection_is_closed(connection_.get())) {
      auto connected = connect_session_bus(bus_address_);
      if (!connected) return std::nullopt;
      connection_ = std::move(*connected);
    }
    auto reply = call_bus_method(connection_.get(), method_, nullptr, G_VARIANT_TYPE(reply_type_),
                                 kCallTimeoutMs);
    if (!reply) return std::nullopt;
    // A bus reply is a tuple even for a single value, so the number is its first child. It must be
    // a uint64 or a uint32, which reply_type_ has to ensure.
    VariantPtr value(g_variant_get_child_value(reply->get(), 0));
    const std::uint64_t count = g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT64)
                                    ? g_variant_get_uint64(value.get())
                                    : g_variant_get_uint32(value.get());
    // A count of 90000 with a unit of 1 ms is 90 seconds.
    return unit_ * static_cast<std::int64_t>(count);
  }

 private:
  std::optional<std::string> bus_address_;
  BusMethod method_;
  // Only the pointer is kept, so the text must outlive this object, as a string literal does.
  const char* reply_type_;
  std::chrono::milliseconds unit_;
  BusConnectionPtr connection_;
};

}  // namespace

std::unique_ptr<IdleTime> make_mutter_idle_time(std::optional<std::string> bus_address) {
  return std::make_unique<BusIdleTime>(
      std::move(bus_address),
      BusMethod{"org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                "org.gnome.Mutter.IdleMonitor", "GetIdletime"},
      "(t)", std::chrono::milliseconds(1));
}

std::unique_ptr<IdleTime> make_session_idle_time(const Environment& env,
                                                 const std::function<void(std::string_view)>& log) {
  const SessionType session = current_session_type(env);
  // This source is returned without a trial reading, so neither the fallback nor the log line
  // below applies to it.
  if (session == SessionType::X11) return make_x11_idle_time(env.get("DISPLAY"));
  const auto bus = env.get("DBUS_SESSION_BUS_ADDRESS");
  std::vector<std::unique_ptr<IdleTime>> candidates;
  // Plasma's org.freedesktop.ScreenSaver, KWin's own on Wayland, refuses
  // GetSessionIdleTime there ("not supported on this platform"): KWin tells
  // the idle time through its notifications below.
  if (current_desktop_kind(env) == DesktopKind::Gnome) {
    candidates.push_back(make_mutter_idle_time(bus));
  }
  candidates.push_back(make_wayland_idle_time(wayland_socket(env)));
  for (auto& candidate : candidates) {
    // A factory may return null, and one that built an object may still get no answer; the trial
    // reading rules out both. The candidates not chosen are destroyed on return.
    if (candidate && candidate->idle()) return std::move(candidate);
  }
  if (log) {
    log("screensaver: no idle time source on this desktop session (" +
        std::string(session_type_name(session)) + ", " + current_desktop_name(env) +
        "); the idle watch stays off");
  }
  return nullptr;
}

}  // namespace tovanel
