#pragma once
// GNOME's compositor telling of a new monitor configuration: the
// MonitorsChanged signal of org.gnome.Mutter.DisplayConfig, heard on a bus
// connection of the watch's own, whose callbacks run on its thread.
#include <memory>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"
#include "platform/desktop/monitor_change_watch.hpp"

namespace tovanel {

// `bus_address`: the session bus's address; none: this session's bus.
Result<std::unique_ptr<MonitorChangeWatch>, DesktopError> watch_mutter_monitors(
    const std::optional<std::string>& bus_address, MonitorsChanged changed);

}  // namespace tovanel
