#pragma once
// One timed wallpaper change: the rotation moved on by one position over the
// images the last wallpaper job rendered, applied per monitor without
// rendering, downloading or deciding anything about photos. When the cache
// lacks one photo's picture for the position, the turn is skipped; when it
// lacks a whole monitor (one added, turned or resized since), the pictures
// are made anew for the monitors there are.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/command_error.hpp"
#include "common/poisonable.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"
#include "model/event_payloads.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"
#include "storage/data_dirs.hpp"

namespace tovanel {

// The monitors the latest tick that saw a new layout found; none until the
// first tick. Kept in memory for the life of the program, across restarts of
// the rotation and sign-outs.
using LastMonitorTopology = Poisonable<std::optional<std::vector<MonitorSummary>>>;

// Why a tick runs: its interval ran out, or the monitors changed and then
// stayed as they are for a moment, with the rotation on or off. With it off
// the tick shows the photos shown before on the new layout (the first
// monitor's first) and leaves the rotation where it stands.
enum class TickCause { Interval, MonitorChange, FollowLayout };

// Success, the skips included, or the error: a CommandError, plain with the
// message of the failing operation; a desktop that refuses a picture fails it
// as it fails the wallpaper job. The caller holds the wallpaper job lock
// throughout. Where the renders do not cover the monitors there are now, the
// pictures are made for them from the saved selection as the wallpaper job
// makes them, and its failure is the tick's. After a monitor change, a layout
// the shown pictures were made for leaves everything as it is.
Result<void, CommandError> auto_wallpaper_tick(AppContext& app,
                                               LastMonitorTopology& last_monitor_topology,
                                               TickCause cause = TickCause::Interval);

// One picture for one monitor, `position` counted from 0 in the list being
// applied; the failure is the desktop's.
Result<void, DesktopError> apply_cached_monitor_wallpaper(AppContext& app, const AppDataDirs& dirs,
                                                          std::size_t position,
                                                          const MonitorWallpaperAssignment& target);

}  // namespace tovanel
