#pragma once
// The applying stage of a run: an image of the rendered set chosen for each
// monitor by this cycle's photos, put on the desktop monitor by monitor, the
// applied set stored and the rotation moved on.
#include <expected>
#include <vector>

#include "common/command_error.hpp"
#include "common/result.hpp"
#include "wallpaper/wallpaper_plan.hpp"
#include "wallpaper/wallpaper_run.hpp"

namespace tovanel {

// The applied images, in monitor order. With none for any monitor it fails
// with WALLPAPER_RESOLVE_FAILED and touches nothing; a monitor the desktop
// refuses leaves the others tried, and fails the run with its cause.
Result<std::vector<AppliedWallpaper>, CommandError> apply_planned_wallpapers(
    const WallpaperPlanInput& input, const WallpaperPlan& plan,
    const std::vector<AppliedWallpaper>& rendered_set);

}  // namespace tovanel
