#pragma once
// The planning stage of a run: its three signatures, where the rotation
// stands and which photos this cycle shows, and for every monitor and photo
// of the pool either an image of the render cache or a render to make.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "common/command_error.hpp"
#include "common/result.hpp"
#include "wallpaper/wallpaper_run.hpp"

namespace tovanel {

// A monitor and photo whose image must be rendered.
struct RenderJob {
  PlanRow row;
  std::filesystem::path source;
  PhotoMetadata analysis;
  std::filesystem::path rendered;
  std::size_t number = 0;  // the plan row's, from 1
};

struct WallpaperPlan {
  std::string selection_key;
  std::string pool_signature;
  std::string monitor_signature;
  std::uint64_t start = 0;  // the rotation's position this run shows
  std::vector<std::string> cycle_ids;
  std::vector<AppliedWallpaper> hits;  // from the render cache, in plan-row order
  std::vector<RenderJob> jobs;         // in plan-row order
};

// Fails only when a source's metadata cannot be read once it was had, before
// anything is stored.
Result<WallpaperPlan, CommandError> plan_wallpapers(const WallpaperPlanInput& input);

}  // namespace tovanel
