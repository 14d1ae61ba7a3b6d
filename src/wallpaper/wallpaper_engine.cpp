/*
 * Chains the three stages of a run; TRY returns the first failure, so the desktop is not reached
 * unless planning and rendering both succeeded.
 */
#include "wallpaper/wallpaper_engine.hpp"

#include "common/failure_of.hpp"
#include "common/result.hpp"

namespace tovanel {

Result<std::vector<AppliedWallpaper>, CommandError> plan_and_render_wallpapers(
    const WallpaperPlanInput& input, const WallpaperRenderTools& tools) {
  auto plan = TRY(plan_wallpapers(input));
  auto rendered_set = TRY(render_wallpapers(input, plan, tools));
  return apply_planned_wallpapers(input, plan, rendered_set);
}

}  // namespace tovanel
