#pragma once
// The rendering stage of a run: every render job of the plan made, several at
// once on the worker pool within a memory budget, and the rendered set stored.
// The log reads as if they were made one after another: a render's lines are
// written once every render before it has written its own.
#include <expected>
#include <vector>

#include "common/command_error.hpp"
#include "common/result.hpp"
#include "wallpaper/wallpaper_plan.hpp"
#include "wallpaper/wallpaper_run.hpp"

namespace tovanel {

// The rendered set: the plan's cache hits, then the renders made, each in
// plan-row order; a render that fails is logged and left out. Fails when the
// set cannot be stored.
Result<std::vector<AppliedWallpaper>, CommandError> render_wallpapers(
    const WallpaperPlanInput& input, const WallpaperPlan& plan, const WallpaperRenderTools& tools);

}  // namespace tovanel
