#include "wallpaper/wallpaper_engine.hpp"

#include "common/failure_of.hpp"

namespace tovanel {

Result<std::vector<AppliedWallpaper>, CommandError> plan_and_render_wallpapers(
    const WallpaperPlanInput& input, const WallpaperRenderTools& tools) {
  auto plan = plan_wallpapers(input);
  if (!plan) return failure_of(plan);
  auto rendered_set = render_wallpapers(input, *plan, tools);
  if (!rendered_set) return failure_of(rendered_set);
  return apply_planned_wallpapers(input, *plan, *rendered_set);
}

}  // namespace tovanel
