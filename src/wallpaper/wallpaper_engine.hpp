#pragma once
// One planning run of a wallpaper job on one or more monitors: where the
// rotation stands, an image for every monitor and photo of the pool (from the
// render cache or rendered now), the current cycle's image per monitor
// applied one monitor at a time, and the rotation moved on.
#include <expected>
#include <vector>

#include "common/command_error.hpp"
#include "common/result.hpp"
#include "wallpaper/wallpaper_apply.hpp"
#include "wallpaper/wallpaper_plan.hpp"
#include "wallpaper/wallpaper_renders.hpp"
#include "wallpaper/wallpaper_run.hpp"

namespace tovanel {

// The applied images, one per monitor that got one, in monitor order; or the
// text of what ended the run. A run in which no monitor gets an image fails
// with WALLPAPER_RESOLVE_FAILED before anything is applied, and leaves the
// applied set, the rotation and its cursor as they were.
Result<std::vector<AppliedWallpaper>, CommandError> plan_and_render_wallpapers(
    const WallpaperPlanInput& input, const WallpaperRenderTools& tools = {});

}  // namespace tovanel
