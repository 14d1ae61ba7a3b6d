#include <sys/eventfd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stop_token>
#include <utility>

#include "common/unique_fd.hpp"
#include "ext-idle-notify-v1-client.h"
#include "kde-idle-client.h"
#include "platform/desktop/wayland_connection.hpp"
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

// The compositor says when the seat has been idle for the notice and when
// input came again; the idle time is counted from the notice's arrival, less
// the notice. The notices are read while the watcher waits here, as they
// come: read only at the watcher's next reading, a notice that came just
// after one was counted from the next, up to a minute later.
class WaylandIdleTime final : public IdleTime {
 public:
  WaylandIdleTime(WaylandConnection connection, std::function<Clock::time_point()> now,
                  std::chrono::milliseconds notice)
      : connection_(std::move(connection)), now_(std::move(now)), notice_(notice) {}
  WaylandIdleTime(const WaylandIdleTime&) = delete;
  WaylandIdleTime& operator=(const WaylandIdleTime&) = delete;
  ~WaylandIdleTime() override {
    disarm();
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
    if (!connection_.roundtrip() || globals_.seat == nullptr) return false;
    if (globals_.notifier == nullptr && globals_.kde_idle == nullptr) return false;
    wake_ = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_) return false;
    arm();
    return connection_.roundtrip().has_value();
  }

  // The round trip also takes in every notice the compositor sent before it,
  // such as the input that just ended the screensaver.
  std::optional<std::chrono::milliseconds> idle() override {
    if (!connection_.roundtrip()) return std::nullopt;
    if (!idle_since_) return std::chrono::milliseconds(0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(now_() - *idle_since_);
  }

  bool wait(std::chrono::milliseconds span, std::stop_token stop) override {
    const auto until = Clock::now() + span;
    const std::stop_callback on_stop(stop, [this] {
      const std::uint64_t one = 1;
      (void)::write(wake_.get(), &one, sizeof one);
    });
    const std::uint64_t seen = changes_;
    while (!stop.stop_requested() && changes_ == seen) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0) return false;
      if (connection_.read_events(left, wake_.get()) == WaylandRead::Lost) {
        // A compositor that went tells nothing more: the rest is a plain wait.
        return IdleTime::wait(std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()),
                              stop);
      }
    }
    std::uint64_t drained = 0;
    (void)::read(wake_.get(), &drained, sizeof drained);
    return changes_ != seen;
  }

 private:
  // A notification of its own for the idle period to come.
  void arm() {
    const auto notice = static_cast<std::uint32_t>(notice_.count());
    if (globals_.notifier != nullptr) {
      notification_ =
          ext_idle_notifier_v1_get_idle_notification(globals_.notifier, notice, globals_.seat);
      ext_idle_notification_v1_add_listener(notification_, &kNotificationListener, this);
    } else {
      kde_timeout_ = org_kde_kwin_idle_get_idle_timeout(globals_.kde_idle, globals_.seat, notice);
      org_kde_kwin_idle_timeout_add_listener(kde_timeout_, &kKdeListener, this);
    }
  }
  void disarm() {
    if (notification_ != nullptr) ext_idle_notification_v1_destroy(notification_);
    if (kde_timeout_ != nullptr) org_kde_kwin_idle_timeout_release(kde_timeout_);
    notification_ = nullptr;
    kde_timeout_ = nullptr;
  }

  void idled() {
    if (idle_since_) return;
    idle_since_ = now_() - notice_;
    ++changes_;
  }
  // Each idle period gets a notification made after the input that ended the
  // one before: a compositor need not start a notification that has fired
  // over again.
  void resumed() {
    idle_since_.reset();
    ++changes_;
    disarm();
    arm();
  }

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
  const std::chrono::milliseconds notice_;
  wl_registry* registry_ = nullptr;
  Globals globals_;
  ext_idle_notification_v1* notification_ = nullptr;
  org_kde_kwin_idle_timeout* kde_timeout_ = nullptr;
  std::optional<Clock::time_point> idle_since_;
  // How often the seat went idle or came back, as read so far.
  std::uint64_t changes_ = 0;
  // Written by a stop to end a wait at once.
  UniqueFd wake_;
};

}  // namespace

std::unique_ptr<IdleTime> make_wayland_idle_time(const std::optional<std::string>& socket,
                                                 std::function<Clock::time_point()> now,
                                                 std::chrono::milliseconds notice,
                                                 std::chrono::milliseconds answer_limit) {
  auto connection = WaylandConnection::open(socket, answer_limit);
  if (!connection) return nullptr;
  auto idle = std::make_unique<WaylandIdleTime>(std::move(*connection), std::move(now), notice);
  if (!idle->start()) return nullptr;
  return idle;
}

}  // namespace tovanel
