#include <wayland-client.h>

#include <utility>

#include "ext-idle-notify-v1-client.h"
#include "kde-idle-client.h"
#include "platform/desktop/wayland_outputs.hpp"
#include "platform/idle_time.hpp"

namespace tovanel {
namespace {

using Clock = std::chrono::steady_clock;

struct Globals {
  wl_seat* seat = nullptr;
  ext_idle_notifier_v1* notifier = nullptr;
  org_kde_kwin_idle* kde_idle = nullptr;
};

const wl_registry_listener kRegistryListener = {
    .global =
        [](void* data, wl_registry* registry, std::uint32_t id, const char* interface,
           std::uint32_t) {
          auto* found = static_cast<Globals*>(data);
          const std::string_view name(interface);
          if (name == wl_seat_interface.name && found->seat == nullptr) {
            found->seat =
                static_cast<wl_seat*>(wl_registry_bind(registry, id, &wl_seat_interface, 1));
          } else if (name == ext_idle_notifier_v1_interface.name) {
            found->notifier = static_cast<ext_idle_notifier_v1*>(
                wl_registry_bind(registry, id, &ext_idle_notifier_v1_interface, 1));
          } else if (name == org_kde_kwin_idle_interface.name) {
            found->kde_idle = static_cast<org_kde_kwin_idle*>(
                wl_registry_bind(registry, id, &org_kde_kwin_idle_interface, 1));
          }
        },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

// The compositor says when the seat has been idle for kWaylandIdleNotice and
// when input came again; the idle time is counted from the moment the
// program read the notice, less the notice's delay.
class WaylandIdleTime final : public IdleTime {
 public:
  WaylandIdleTime(WaylandConnection connection, std::function<Clock::time_point()> now)
      : connection_(std::move(connection)), now_(std::move(now)) {}
  WaylandIdleTime(const WaylandIdleTime&) = delete;
  WaylandIdleTime& operator=(const WaylandIdleTime&) = delete;
  ~WaylandIdleTime() override {
    if (notification_ != nullptr) ext_idle_notification_v1_destroy(notification_);
    if (kde_timeout_ != nullptr) org_kde_kwin_idle_timeout_release(kde_timeout_);
    if (globals_.notifier != nullptr) ext_idle_notifier_v1_destroy(globals_.notifier);
    if (globals_.kde_idle != nullptr) org_kde_kwin_idle_destroy(globals_.kde_idle);
    if (globals_.seat != nullptr) wl_seat_destroy(globals_.seat);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
  }

  // False when the compositor offers no idle notification.
  bool start() {
    wl_display* display = connection_.display();
    registry_ = wl_display_get_registry(display);
    wl_registry_add_listener(registry_, &kRegistryListener, &globals_);
    if (wl_display_roundtrip(display) < 0 || globals_.seat == nullptr) return false;
    const auto notice = static_cast<std::uint32_t>(kWaylandIdleNotice.count());
    if (globals_.notifier != nullptr) {
      notification_ =
          ext_idle_notifier_v1_get_idle_notification(globals_.notifier, notice, globals_.seat);
      ext_idle_notification_v1_add_listener(notification_, &kNotificationListener, this);
    } else if (globals_.kde_idle != nullptr) {
      kde_timeout_ = org_kde_kwin_idle_get_idle_timeout(globals_.kde_idle, globals_.seat, notice);
      org_kde_kwin_idle_timeout_add_listener(kde_timeout_, &kKdeListener, this);
    } else {
      return false;
    }
    return wl_display_roundtrip(display) >= 0;
  }

  std::optional<std::chrono::milliseconds> idle() override {
    if (wl_display_roundtrip(connection_.display()) < 0) return std::nullopt;
    if (!idle_since_) return std::chrono::milliseconds(0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(now_() - *idle_since_);
  }

 private:
  void idled() {
    if (!idle_since_) idle_since_ = now_() - kWaylandIdleNotice;
  }
  void resumed() { idle_since_.reset(); }

  static constexpr ext_idle_notification_v1_listener kNotificationListener = {
      .idled = [](void* data,
                  ext_idle_notification_v1*) { static_cast<WaylandIdleTime*>(data)->idled(); },
      .resumed = [](void* data,
                    ext_idle_notification_v1*) { static_cast<WaylandIdleTime*>(data)->resumed(); },
  };
  static constexpr org_kde_kwin_idle_timeout_listener kKdeListener = {
      .idle = [](void* data,
                 org_kde_kwin_idle_timeout*) { static_cast<WaylandIdleTime*>(data)->idled(); },
      .resumed = [](void* data,
                    org_kde_kwin_idle_timeout*) { static_cast<WaylandIdleTime*>(data)->resumed(); },
  };

  WaylandConnection connection_;
  std::function<Clock::time_point()> now_;
  wl_registry* registry_ = nullptr;
  Globals globals_;
  ext_idle_notification_v1* notification_ = nullptr;
  org_kde_kwin_idle_timeout* kde_timeout_ = nullptr;
  std::optional<Clock::time_point> idle_since_;
};

}  // namespace

std::unique_ptr<IdleTime> make_wayland_idle_time(const std::optional<std::string>& socket,
                                                 std::function<Clock::time_point()> now) {
  auto connection = WaylandConnection::open(socket);
  if (!connection) return nullptr;
  auto idle = std::make_unique<WaylandIdleTime>(std::move(*connection), std::move(now));
  if (!idle->start()) return nullptr;
  return idle;
}

}  // namespace tovanel
