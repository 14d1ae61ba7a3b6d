/*
 * Carries one image through the forms it takes in a run and reports the run's progress to the
 * shell. A scored plan row becomes an AppliedWallpaper, and that becomes a rendered-image row or a
 * monitor-cache row for the database. Both progress functions emit the same event but count
 * differently: one in fixed steps, the other in renders.
 */
#include "wallpaper/wallpaper_run.hpp"

#include <set>

#include "common/command_error.hpp"
#include "common/utf8_text.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

// The columns a rendered-image row and a monitor-cache row share.
template <class Row>
Row row_of(const AppliedWallpaper& image) {
  Row row;
  row.monitor_device_path = image.monitor.device_path;
  row.monitor_name = image.monitor.display_name;
  row.monitor_order = image.monitor.logical_index;
  // The size is the monitor's, not that of the source photo.
  row.width = image.monitor.width;
  row.height = image.monitor.height;
  row.photo_id = image.photo_id;
  row.wallpaper_mode = std::string(fit_mode_name(image.fit_mode));
  row.score = image.score;
  row.aspect_score = image.aspect_score;
  row.resolution_score = image.resolution_score;
  row.orientation_score = image.orientation_score;
  row.is_reused = image.is_reused;
  row.is_fallback = image.weak_match;
  return row;
}

}  // namespace

AppliedWallpaper applied_from(const PlanRow& row, const fs::path& source,
                              const fs::path& rendered) {
  // The values are matched to the fields by position, so their order must follow the struct's
  // declaration. Swapping two of the scores or the two flags would still compile.
  return AppliedWallpaper{row.monitor,
                          row.photo.photo.photo_id,
                          source,
                          rendered,
                          row.score,
                          row.aspect_score,
                          row.resolution_score,
                          row.orientation_score,
                          row.is_reused,
                          row.weak_match,
                          row.fit_mode};
}

RenderedImageRow rendered_image_row(const AppliedWallpaper& image) {
  auto row = row_of<RenderedImageRow>(image);
  // The column holds text, so a path that is not valid UTF-8 is not kept byte for byte.
  row.rendered_path = utf8_lossy(image.rendered_path.native());
  return row;
}

MonitorCacheRow monitor_cache_row(const AppliedWallpaper& image) {
  return row_of<MonitorCacheRow>(image);
}

void emit_wallpaper_progress(AppContext& app, std::string phase, std::uint32_t current,
                             std::string message, std::optional<std::string> detail) {
  app.shell.emit_event("wallpaper-progress",
                       wallpaper_progress_json(ProgressEvent{
                           std::move(phase), current, 6, std::move(message), std::move(detail)}));
}

void emit_render_progress(AppContext& app, std::uint32_t done, std::uint32_t renders,
                          std::optional<std::string> detail) {
  // The message is an error code with its two numbers as JSON, not a finished sentence, which
  // leaves the wording to the page.
  const CommandError message = CommandError("WALLPAPER_RENDERING")
                                   .with_param_u32("current", done)
                                   .with_param_u32("total", renders);
  app.shell.emit_event(
      "wallpaper-progress",
      wallpaper_progress_json(ProgressEvent{"render", done, renders, command_error_to_json(message),
                                            std::move(detail)}));
}

std::size_t distinct_ids(const std::vector<std::string>& ids) {
  // The set drops repeats, so a, b, a counts as 2.
  return std::set<std::string>(ids.begin(), ids.end()).size();
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
  // The steady clock is unaffected by changes to the system time. The cast truncates, so 1.9 ms
  // gives 1.
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - since)
                                        .count());
}

}  // namespace tovanel
