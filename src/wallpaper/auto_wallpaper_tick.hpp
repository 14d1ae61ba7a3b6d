#pragma once
// One timed wallpaper change: the rotation moved on by one position over the
// images the last wallpaper job rendered, applied per monitor without
// rendering, downloading or deciding anything about photos. When the cache
// lacks what the position needs, the turn is skipped.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/command_error.hpp"
#include "common/poisonable.hpp"
#include "core/app_context.hpp"
#include "model/event_payloads.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"
#include "storage/data_dirs.hpp"

namespace tovanel {

// The monitors the latest tick that saw a new layout found; none until the
// first tick. Kept in memory for the life of the program, across restarts of
// the rotation and sign-outs.
using LastMonitorTopology = Poisonable<std::optional<std::vector<MonitorSummary>>>;

// Success, the skips included, or the error: a CommandError, plain with the
// message of the failing operation. The caller holds the wallpaper job lock
// throughout.
std::expected<void, CommandError> auto_wallpaper_tick(AppContext& app,
                                                      LastMonitorTopology& last_monitor_topology);

// One picture for one monitor, `position` counted from 0 in the list being
// applied; the failure is the desktop error's message.
std::expected<void, std::string> apply_cached_monitor_wallpaper(
    AppContext& app, const AppDataDirs& dirs, std::size_t position,
    const MonitorWallpaperAssignment& target);

}  // namespace tovanel
