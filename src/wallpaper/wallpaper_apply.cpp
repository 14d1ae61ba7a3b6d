/*
 * Puts rendered images on the monitors and records the result. apply_planned_wallpapers gives each
 * monitor its own image of its cycle photo or, when no monitor has one, an image rendered for
 * another monitor. It then sends the assignments to the desktop, saves the applied set and moves
 * the rotation on by one. The order matters: cache rows and cursor are written only after the
 * desktop has taken each assignment, so a failure before that leaves the rotation where it was.
 */
#include "wallpaper/wallpaper_apply.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/failure_of.hpp"
#include "common/utf8_text.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"
#include "storage/db/wallpaper_records.hpp"
#include "wallpaper/desktop_failure.hpp"
#include "wallpaper/rotation_playlist.hpp"
#include "wallpaper/wallpaper_log.hpp"

namespace tovanel {

namespace {

using std::chrono::steady_clock;

// The first image matching both keys, or null. The pointer leads into `set`, so it holds only
// while that vector is unchanged.
const AppliedWallpaper* find_image(const std::vector<AppliedWallpaper>& set,
                                   std::string_view device_path, std::string_view photo_id) {
  for (const auto& image : set) {
    if (image.monitor.device_path == device_path && image.photo_id == photo_id) return &image;
  }
  return nullptr;
}

// Each monitor's own image of its cycle photo; the last cycle photo serves
// the monitors past the end of the cycle.
std::vector<AppliedWallpaper> cycle_assignments(const WallpaperPlanInput& in,
                                                const std::vector<std::string>& cycle_ids,
                                                const std::vector<AppliedWallpaper>& rendered_set) {
  std::vector<AppliedWallpaper> assignments;
  for (std::size_t i = 0; i < in.monitors.size() && !cycle_ids.empty(); ++i) {
    // With three monitors and cycle ids {A, B} the indices are 0, 1, 1, so the third monitor looks
    // for its own image of B.
    const std::string& photo_id = cycle_ids[std::min(i, cycle_ids.size() - 1)];
    // A monitor without its own image is left out; the caller falls back only when the whole list
    // is empty.
    if (const auto* image = find_image(rendered_set, in.monitors[i].device_path, photo_id)) {
      assignments.push_back(*image);
    }
  }
  return assignments;
}

// When no monitor has its own image: another monitor's image of the photo.
std::vector<AppliedWallpaper> fallback_assignments(
    const WallpaperPlanInput& in, const std::vector<std::string>& cycle_ids,
    const std::vector<AppliedWallpaper>& rendered_set, std::vector<std::string>& used) {
  std::vector<AppliedWallpaper> assignments;
  // Unlike in cycle_assignments, monitors past the end of the cycle get nothing here.
  for (std::size_t i = 0; i < in.monitors.size() && i < cycle_ids.size(); ++i) {
    const MonitorSummary& monitor = in.monitors[i];
    if (const auto* own = find_image(rendered_set, monitor.device_path, cycle_ids[i])) {
      assignments.push_back(*own);
      used.push_back(cycle_ids[i]);
      continue;
    }
    for (const auto& image : rendered_set) {
      if (image.photo_id != cycle_ids[i]) continue;
      AppliedWallpaper borrowed = image;
      // The picture file stays the other monitor's, but device path and rectangle must be this
      // one's, or the assignment would be aimed at the wrong monitor.
      borrowed.monitor = monitor;
      assignments.push_back(std::move(borrowed));
      used.push_back(cycle_ids[i]);
      break;
    }
  }
  return assignments;
}

}  // namespace

Result<std::vector<AppliedWallpaper>, CommandError> apply_planned_wallpapers(
    const WallpaperPlanInput& in, const WallpaperPlan& plan,
    const std::vector<AppliedWallpaper>& rendered_set) {
  AppContext& app = in.app;
  const auto log = [&](std::string_view line) { append_wallpaper_log(in.dirs, app.clock, line); };
  const std::vector<std::string>& cycle_ids = plan.cycle_ids;

  std::vector<AppliedWallpaper> assignments = cycle_assignments(in, cycle_ids, rendered_set);
  log(
      fmt::format("wallpaper_stage=cycle_assignments_result primary_count={} apply_photo_ids={} "
                  "rendered_row_count={}",
                  assignments.size(), fmt::join(cycle_ids, ","), rendered_set.size()));
  if (assignments.empty()) {
    // `used` collects one id per assignment, repeats included, for the log line below.
    std::vector<std::string> used;
    assignments = fallback_assignments(in, cycle_ids, rendered_set, used);
    log(
        fmt::format("wallpaper_stage=cycle_fallback_used monitor_count={} "
                    "fallback_assignment_count={} unique_photos={}",
                    in.monitors.size(), assignments.size(), distinct_ids(used)));
  }
  // Nothing to show: the desktop, the applied set and the rotation stay as they are.
  if (assignments.empty()) {
    return std::unexpected(CommandError(kWallpaperResolveFailed));
  }

  log(fmt::format("wallpaper_stage=windows_apply_start assignment_count={}", assignments.size()));
  emit_wallpaper_progress(
      app, "apply", 5, "Applying the wallpaper",
      fmt::format("Applying {} monitor wallpaper assignments.", assignments.size()));
  // The clock covers the joint pass and any single retries, not the database work that follows.
  const auto apply_began = steady_clock::now();
  const auto assignment_of = [](const AppliedWallpaper& image) {
    const MonitorSummary& monitor = image.monitor;
    return MonitorWallpaperAssignment{monitor.device_path, image.rendered_path, monitor.left,
                                      monitor.top,         monitor.width,       monitor.height};
  };
  const auto started = [&](std::size_t j) {
    const MonitorSummary& monitor = assignments[j].monitor;
    log(
        fmt::format("wallpaper_stage=windows_apply_monitor_start index={} monitor={} "
                    "rect={}x{}+{}+{} image_path={}",
                    j + 1, monitor.device_path, monitor.width, monitor.height, monitor.left,
                    monitor.top, utf8_lossy(assignments[j].rendered_path.native())));
  };
  const auto completed = [&](std::size_t j) {
    log(fmt::format("wallpaper_stage=windows_apply_monitor_completed index={} monitor={}", j + 1,
                    assignments[j].monitor.device_path));
  };
  // All monitors in one pass over the desktop: one connection, one capture
  // of the screen and one write of its settings instead of one per monitor.
  std::vector<MonitorWallpaperAssignment> all;
  for (const auto& image : assignments) all.push_back(assignment_of(image));
  // The starts are logged together before the joint call, which reports one result for all
  // monitors; the retries below log no second start.
  for (std::size_t j = 0; j < assignments.size(); ++j) started(j);
  std::optional<DesktopError> first_failure;
  if (app.desktop.apply_monitor_wallpapers(all)) {
    for (std::size_t j = 0; j < assignments.size(); ++j) completed(j);
  } else {
    // The pass stops at the first monitor the desktop refuses and does not
    // say which it was: each monitor is tried again on its own, so that one
    // that fails keeps the later ones from no picture and is named with its
    // cause, and the job fails with the first failure.
    for (std::size_t j = 0; j < assignments.size(); ++j) {
      const MonitorSummary& monitor = assignments[j].monitor;
      if (auto applied = app.desktop.apply_monitor_wallpapers({all[j]}); !applied) {
        log(fmt::format("wallpaper_stage=windows_apply_monitor_failed index={} monitor={} error={}",
                        j + 1, monitor.device_path, text(applied.error())));
        // Only the first error is kept for the result. The log line above has to come before the
        // move, which may leave the error empty.
        if (!first_failure) first_failure = std::move(applied.error());
        continue;
      }
      completed(j);
    }
  }
  // One refused monitor is enough to return here, before cache rows and cursor are written, even
  // if others already show their new picture.
  if (first_failure) return std::unexpected(wallpaper_desktop_error(*first_failure));
  log(fmt::format("wallpaper_stage=windows_apply_completed apply_duration_ms={}",
                  elapsed_ms(apply_began)));

  std::vector<MonitorCacheRow> cache_rows;
  // Built from the assignments and not from rendered_set, so a borrowed image goes in with the
  // monitor it was shown on.
  for (const auto& image : assignments) cache_rows.push_back(monitor_cache_row(image));
  if (auto saved =
          save_monitor_wallpaper_cache(app.database, in.dirs.db, in.user_id, in.device_id,
                                       plan.selection_key, plan.pool_signature, cache_rows);
      !saved) {
    return plain_failure_of(saved);
  }

  // An empty pool has no rotation to advance, and the modulo below would divide by zero.
  if (in.pool.empty()) return assignments;
  // The step wraps at the end of the pool: with 5 photos, start 1 gives 2 and start 4 gives 0.
  const std::uint64_t next = (plan.start + 1) % in.pool.size();
  // The playlist in memory and the stored rotation state get the same index.
  set_playlist_cursor(app.playlist, next);
  if (auto saved = save_rotation_state(app.database, in.dirs.db, in.user_id, in.device_id,
                                       plan.pool_signature, plan.monitor_signature, next);
      !saved) {
    return plain_failure_of(saved);
  }
  log(
      fmt::format("wallpaper_stage=rotation_state_saved next_index={} photo_pool_size={} "
                  "monitor_count={}",
                  next, in.pool.size(), in.monitors.size()));
  return assignments;
}

}  // namespace tovanel
