/*
 * Picks the sources that tell of monitor changes for the running session and starts a watch on
 * each. An X11 session has one source, and its failure means no watch. Other sessions combine
 * whichever sources could be started, and give up only when none could.
 */
#include "platform/desktop/monitor_change_watch.hpp"

#include <string>
#include <vector>

#include "platform/desktop/desktop_facilities.hpp"
#include "platform/desktop/mutter_change_watch.hpp"
#include "platform/desktop/randr_change_watch.hpp"
#include "platform/desktop/session_type.hpp"
#include "platform/desktop/wayland_output_watch.hpp"
#include "platform/desktop/wayland_outputs.hpp"

namespace tovanel {

namespace {

// Several sources of one session, each telling of the same monitors.
class CombinedWatch final : public MonitorChangeWatch {
 public:
  explicit CombinedWatch(std::vector<std::unique_ptr<MonitorChangeWatch>> watches)
      : watches_(std::move(watches)) {}

 private:
  // Destroying the vector ends each watch in turn. As each source calls back on its own, one
  // change may be told more than once, and two calls may overlap.
  std::vector<std::unique_ptr<MonitorChangeWatch>> watches_;
};

std::string watch_failure_text(const DesktopError& error) {
  return error.cause ? error.message + ": " + *error.cause : error.message;
}

}  // namespace

std::unique_ptr<MonitorChangeWatch> watch_monitor_changes(
    const Environment& env, MonitorsChanged changed,
    const std::function<void(std::string_view)>& log) {
  const auto unwatched = [&](const std::string& why) {
    // The null result is no error for the caller to handle; the log line is the one place the
    // cause appears.
    log("monitor changes are not watched: " + why);
    return nullptr;
  };
  if (current_session_type(env) == SessionType::X11) {
    auto watch = watch_randr_changes(env.get("DISPLAY"), std::move(changed));
    if (!watch) return unwatched(watch_failure_text(watch.error()));
    return std::move(*watch);
  }
  // GNOME's monitors come from its compositor's display configuration, the
  // others' from the outputs; GNOME's outputs are watched as well, for when
  // its display configuration does not answer.
  std::vector<std::unique_ptr<MonitorChangeWatch>> watches;
  std::vector<std::string> failures;
  if (current_desktop_kind(env) == DesktopKind::Gnome) {
    // `changed` is copied, not moved, because the outputs' watch below needs it too.
    auto mutter = watch_mutter_monitors(env.get("DBUS_SESSION_BUS_ADDRESS"), changed);
    if (mutter) {
      watches.push_back(std::move(*mutter));
    } else {
      failures.push_back(watch_failure_text(mutter.error()));
    }
  }
  auto outputs = watch_wayland_outputs(wayland_socket(env), changed);
  if (outputs) {
    watches.push_back(std::move(*outputs));
  } else {
    failures.push_back(watch_failure_text(outputs.error()));
  }
  // One working source is enough: the other's failure is then dropped without a log line. When all
  // fail, their texts are joined as "first; second".
  if (watches.empty()) {
    std::string why;
    for (const auto& failure : failures) why += (why.empty() ? "" : "; ") + failure;
    return unwatched(why);
  }
  return std::make_unique<CombinedWatch>(std::move(watches));
}

}  // namespace tovanel
