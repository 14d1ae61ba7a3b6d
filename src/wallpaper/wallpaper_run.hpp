#pragma once
// What one planning run of a wallpaper job is given and makes, shared by its
// three stages: the planning, the rendering and the applying.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/budgeted_tasks.hpp"
#include "common/http_client.hpp"
#include "core/app_context.hpp"
#include "model/event_payloads.hpp"
#include "model/payload.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/wallpaper_records.hpp"
#include "wallpaper/photo_scoring.hpp"
#include "wallpaper/preserve_blur.hpp"
#include "wallpaper/render_cache.hpp"
#include "wallpaper/wallpaper_originals.hpp"
#include "wallpaper/wallpaper_work_limits.hpp"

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

// The row's image of `source`, made or found at `rendered`.
AppliedWallpaper applied_from(const PlanRow& row, const std::filesystem::path& source,
                              const std::filesystem::path& rendered);

// The rows the render cache keeps of an image: every one rendered, and the
// ones applied.
RenderedImageRow rendered_image_row(const AppliedWallpaper& image);
MonitorCacheRow monitor_cache_row(const AppliedWallpaper& image);

// Which stored rotation position a run takes up. A job the user starts begins
// again at the first position when the photos or the monitors changed; the
// timed rotation, which makes pictures for a new monitor layout on its way,
// goes on from where it stood as long as the photos are the same. With the
// rotation off, a new layout shows the position shown before, so the next
// position stays the next.
enum class StoredRotation { SamePhotosAndMonitors, SamePhotos, ShownPhotos };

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

// How images are made; tests replace the encoder to make writes fail, and set
// how many renders run at once.
struct WallpaperRenderTools {
  BackgroundTool background{};
  JpegEncoder encoder = default_jpeg_encoder();
  TaskLimits limits = wallpaper_work_limits();
};

// The "wallpaper-progress" payload of a job, always out of 6.
void emit_wallpaper_progress(AppContext& app, std::string phase, std::uint32_t current,
                             std::string message, std::optional<std::string> detail);

// The rendering stage's payload: `done` of the job's `renders` finished, as
// "Rendering done/renders" in the page's language.
void emit_render_progress(AppContext& app, std::uint32_t done, std::uint32_t renders,
                          std::optional<std::string> detail);

// How many different ids, for the log.
std::size_t distinct_ids(const std::vector<std::string>& ids);

// Whole milliseconds since `since`, for the log.
std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point since);

}  // namespace tovanel
