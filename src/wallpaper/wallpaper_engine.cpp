#include "wallpaper/wallpaper_engine.hpp"

namespace tovanel {

std::expected<std::vector<AppliedWallpaper>, CommandError> plan_and_render_wallpapers(
    const WallpaperPlanInput& input, const WallpaperRenderTools& tools) {
  auto plan = plan_wallpapers(input);
  if (!plan) return std::unexpected(std::move(plan.error()));
  auto rendered_set = render_wallpapers(input, *plan, tools);
  if (!rendered_set) return std::unexpected(std::move(rendered_set.error()));
  return apply_planned_wallpapers(input, *plan, *rendered_set);
}

}  // namespace tovanel
