#pragma once
// Notices that the desktop's monitors may have changed: an output plugged in
// or out, moved, given another mode or turned. On X these are XRandR's screen,
// CRTC and output notifications; on Wayland the compositor's outputs coming,
// going and changing (wl_output and xdg-output); on GNOME also its
// compositor's MonitorsChanged signal. A notice says only that something
// changed: the caller reads the monitors again to see what.
#include <functional>
#include <memory>
#include <string_view>

#include "common/environment.hpp"

namespace tovanel {

inline constexpr std::string_view kMonitorWatchFailed = "cannot watch the monitors for changes";

// Called on the watch's own thread, once per notice; never after the watch
// has gone.
using MonitorsChanged = std::function<void()>;

// Watches as long as it lives; its end waits for its thread.
class MonitorChangeWatch {
 public:
  virtual ~MonitorChangeWatch() = default;
};

// The session's sources of notices (as the session type and desktop pick the
// monitors' source); none when none could be had, which `log` says once with
// the cause.
std::unique_ptr<MonitorChangeWatch> watch_monitor_changes(
    const Environment& env, MonitorsChanged changed,
    const std::function<void(std::string_view)>& log);

}  // namespace tovanel
