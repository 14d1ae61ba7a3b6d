#pragma once
// One planning run of a wallpaper job on one or more monitors: where the
// rotation stands, an image for every monitor and photo of the pool (from the
// render cache or rendered now), the current cycle's image per monitor
// applied one monitor at a time, and the rotation moved on.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_error.hpp"
#include "common/http_client.hpp"
#include "core/app_context.hpp"
#include "model/event_payloads.hpp"
#include "model/payload.hpp"
#include "storage/data_dirs.hpp"
#include "wallpaper/photo_scoring.hpp"
#include "wallpaper/preserve_blur.hpp"
#include "wallpaper/render_cache.hpp"
#include "wallpaper/wallpaper_originals.hpp"

namespace tovanel {

inline constexpr const char* kWallpaperResolveFailed = "WALLPAPER_RESOLVE_FAILED";

// One rendered image for one monitor and photo.
struct AppliedWallpaper {
  MonitorSummary monitor;
  std::string photo_id;
  std::filesystem::path source_path;
  std::filesystem::path rendered_path;
  double score = 0;
  double aspect_score = 0;
  double resolution_score = 0;
  double orientation_score = 0;
  bool is_reused = false;
  bool weak_match = false;
  FitMode fit_mode = FitMode::PreserveContainBlur;
};

// Which stored rotation position a run takes up. A job the user starts begins
// again at the first position when the photos or the monitors changed; the
// timed rotation, which makes pictures for a new monitor layout on its way,
// goes on from where it stood as long as the photos are the same.
enum class StoredRotation { SamePhotosAndMonitors, SamePhotos };

// What a planning run is given by its job.
struct WallpaperPlanInput {
  AppContext& app;
  const AppDataDirs& dirs;
  std::string_view user_id;
  HttpClient& client;
  std::string_view device_id;
  const std::vector<MonitorSummary>& monitors;
  const std::vector<std::string>& enabled_group_ids;
  // As the selection returned them; the signatures are made from these.
  const std::vector<PhotoItem>& candidates;
  const std::vector<ResolvedPhotoAsset>& pool;
  std::vector<std::string>& skipped;
  StoredRotation rotation = StoredRotation::SamePhotosAndMonitors;
};

// How images are made; tests replace the encoder to make writes fail.
struct WallpaperRenderTools {
  BackgroundTool background{};
  JpegEncoder encoder = default_jpeg_encoder();
};

// The "wallpaper-progress" payload of a job, always out of 6.
void emit_wallpaper_progress(AppContext& app, std::string phase, std::uint32_t current,
                             std::string message, std::optional<std::string> detail);

// The applied images, one per monitor that got one, in monitor order; or the
// text of what ended the run. A run in which no monitor gets an image fails
// with WALLPAPER_RESOLVE_FAILED before anything is applied, and leaves the
// applied set, the rotation and its cursor as they were.
std::expected<std::vector<AppliedWallpaper>, CommandError> plan_and_render_wallpapers(
    const WallpaperPlanInput& input, const WallpaperRenderTools& tools = {});

}  // namespace tovanel
