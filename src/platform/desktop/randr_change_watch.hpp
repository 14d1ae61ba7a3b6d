#pragma once
// XRandR's notices on an X display of the watch's own: the screen resized or
// turned, a CRTC given another mode or place, an output connected, cut off or
// switched on or off. A monitor made or removed with `xrandr --setmonitor`
// or `--delmonitor` alone is told of by nothing.
#include <memory>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"
#include "platform/desktop/monitor_change_watch.hpp"

namespace tovanel {

Result<std::unique_ptr<MonitorChangeWatch>, DesktopError> watch_randr_changes(
    const std::optional<std::string>& display, MonitorsChanged changed);

}  // namespace tovanel
