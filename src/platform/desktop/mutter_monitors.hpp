#pragma once
// GNOME's monitors as its compositor lays them out
// (org.gnome.Mutter.DisplayConfig, GetCurrentState): one monitor per logical
// monitor, in the compositor's logical coordinates, named by the connector of
// its first physical monitor ("wayland:DP-1"), with every connector it shows
// on and whether it is the primary one.
#include <glib.h>

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"

namespace tovanel {

inline constexpr std::string_view kWaylandDevicePrefix = "wayland:";

// The monitors of a GetCurrentState reply. A logical monitor whose first
// physical monitor has no current mode, or that comes out without an area, is
// left out; a reply of another type is an error.
Result<std::vector<NativeMonitor>, std::string> mutter_monitors_from_state(GVariant* state);

// Asks the compositor on the session bus at `bus_address` (none: this
// session's). kMonitorCountFailed, with what the bus said, when it does not
// answer.
Result<std::vector<NativeMonitor>, DesktopError> list_mutter_monitors(
    const std::optional<std::string>& bus_address);

}  // namespace tovanel
