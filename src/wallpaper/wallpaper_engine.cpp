#include "wallpaper/wallpaper_engine.hpp"

#include <chrono>
#include <optional>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/command_error.hpp"
#include "common/failure_of.hpp"
#include "common/utf8_text.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"
#include "storage/db/photo_analysis_cache.hpp"
#include "storage/db/wallpaper_records.hpp"
#include "wallpaper/desktop_failure.hpp"
#include "wallpaper/fit_composition.hpp"
#include "wallpaper/rotation_playlist.hpp"
#include "wallpaper/state_snapshot.hpp"
#include "wallpaper/wallpaper_log.hpp"
#include "wallpaper/wallpaper_signatures.hpp"

namespace tovanel {

namespace fs = std::filesystem;

void emit_wallpaper_progress(AppContext& app, std::string phase, std::uint32_t current,
                             std::string message, std::optional<std::string> detail) {
  app.shell.emit_event("wallpaper-progress",
                       wallpaper_progress_json(ProgressEvent{
                           std::move(phase), current, 6, std::move(message), std::move(detail)}));
}

namespace {

using std::chrono::steady_clock;

std::size_t distinct(const std::vector<std::string>& ids) {
  return std::set<std::string>(ids.begin(), ids.end()).size();
}

const char* yes_no(bool value) {
  return value ? "true" : "false";
}

std::uint64_t elapsed_ms(steady_clock::time_point since) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - since).count());
}

std::uint64_t start_index(const WallpaperPlanInput& in, std::string_view pool_signature,
                          std::string_view monitor_sig) {
  if (in.pool.empty()) return 0;
  const auto stored = fetch_rotation_state(in.app.database, in.dirs.db, in.user_id, in.device_id);
  if (!stored || !*stored) return 0;
  const RotationState& row = **stored;
  if (row.photo_pool_signature != pool_signature) return 0;
  if (in.rotation == StoredRotation::SamePhotosAndMonitors &&
      row.monitor_signature != monitor_sig) {
    return 0;
  }
  return row.next_index % in.pool.size();
}

// Only counted, for the log: the planning never reads these rows.
std::size_t previous_cache_count(const WallpaperPlanInput& in) {
  auto connection = open_database(in.app.database, in.dirs.db);
  if (!connection) return 0;
  auto rows = prepare_with_texts(
      *connection,
      fmt::format("SELECT {} FROM monitor_wallpaper_cache WHERE user_id = ?1 AND device_id = ?2 "
                  "ORDER BY monitor_order ASC, monitor_name ASC",
                  kMonitorCacheColumns),
      in.user_id, in.device_id);
  if (!rows) return 0;
  std::size_t count = 0;
  while (true) {
    auto step = rows->step();
    if (!step) return 0;
    if (!*step) return count;
    ++count;
  }
}

std::string pool_label(const std::vector<ResolvedPhotoAsset>& pool, std::uint64_t index) {
  if (index >= pool.size()) return "?";
  const std::string& id = pool[index].photo.photo_id;
  return is_valid_utf8(id) ? std::string(utf8_prefix(id, 8)) : utf8_lossy(id).substr(0, 8);
}

std::string order_labels(const std::vector<ResolvedPhotoAsset>& pool,
                         const std::vector<std::uint64_t>& order) {
  std::vector<std::string> labels;
  for (const std::uint64_t index : order) labels.push_back(pool_label(pool, index));
  return fmt::to_string(fmt::join(labels, ","));
}

std::string playlist_dump(const WallpaperPlaylist& playlist,
                          const std::vector<ResolvedPhotoAsset>& pool) {
  std::string secondary;
  for (std::size_t i = 0; i < playlist.secondary_orders.size(); ++i) {
    if (i > 0) secondary += ' ';
    secondary += fmt::format("mon{}=[{}]", i + 2, order_labels(pool, playlist.secondary_orders[i]));
  }
  if (playlist.secondary_orders.empty()) secondary = "(none)";
  const std::uint64_t size = playlist.pool_size == 0 ? 1 : playlist.pool_size;
  return fmt::format(
      "wallpaper_stage=playlist_dump rebuilt={} cursor={} pos={} pool_size={} "
      "primary=[{}] {}",
      yes_no(playlist.rebuilt), playlist.cursor, playlist.cursor % size, playlist.pool_size,
      order_labels(pool, playlist.primary_order), secondary);
}

AppliedWallpaper applied_from(const PlanRow& row, const fs::path& source,
                              const fs::path& rendered) {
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

// The file name of the source when it is text, else the whole path made text.
std::string source_label(const fs::path& source) {
  const std::string name = source.filename().native();
  if (!name.empty() && is_valid_utf8(name)) return name;
  return utf8_lossy(source.native());
}

// The columns a rendered-image row and a monitor-cache row share.
template <class Row>
Row row_of(const AppliedWallpaper& image) {
  Row row;
  row.monitor_device_path = image.monitor.device_path;
  row.monitor_name = image.monitor.display_name;
  row.monitor_order = image.monitor.logical_index;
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

RenderedImageRow rendered_row(const AppliedWallpaper& image) {
  auto row = row_of<RenderedImageRow>(image);
  row.rendered_path = utf8_lossy(image.rendered_path.native());
  return row;
}

struct RenderJob {
  PlanRow row;
  fs::path source;
  PhotoMetadata analysis;
  fs::path rendered;
  std::size_t number = 0;
};

const AppliedWallpaper* find_image(const std::vector<AppliedWallpaper>& set,
                                   std::string_view device_path, std::string_view photo_id) {
  for (const auto& image : set) {
    if (image.monitor.device_path == device_path && image.photo_id == photo_id) return &image;
  }
  return nullptr;
}

}  // namespace

std::expected<std::vector<AppliedWallpaper>, CommandError> plan_and_render_wallpapers(
    const WallpaperPlanInput& in, const WallpaperRenderTools& tools) {
  AppContext& app = in.app;
  const auto log = [&](std::string_view line) { append_wallpaper_log(in.dirs, app.clock, line); };

  const std::string selection_key = group_selection_key(in.enabled_group_ids);
  const std::string pool_signature = photo_pool_signature(in.candidates);
  const std::string monitor_sig = monitor_signature(in.monitors);
  const std::uint64_t start = start_index(in, pool_signature, monitor_sig);

  log(
      fmt::format("wallpaper_stage=plan_rows_prepare device_id={} use_cache=false "
                  "cache_entry_count={} monitor_count={} candidate_count={} "
                  "resolved_asset_count={}",
                  in.device_id, previous_cache_count(in), in.monitors.size(), in.candidates.size(),
                  in.pool.size()));
  emit_wallpaper_progress(app, "plan", 3, "Planning monitor wallpapers",
                          fmt::format("Planning assignments for {} monitors.", in.monitors.size()));

  const WallpaperPlaylist playlist =
      playlist_for_pool(app.playlist, pool_signature, in.pool.size(), in.monitors, start);
  log(playlist_dump(playlist, in.pool));

  std::vector<std::string> cycle_ids;
  for (const std::uint64_t index : select_cycle_photos(playlist)) {
    cycle_ids.push_back(in.pool.at(index).photo.photo_id);
  }
  log(
      fmt::format("wallpaper_stage=cycle_selection monitor_count={} rotation_start_index={} "
                  "apply_photo_ids={}",
                  in.monitors.size(), start, fmt::join(cycle_ids, ",")));
  log(fmt::format(
      "wallpaper_stage=cycle_diversity monitor_count={} pool_len={} unique_photos={} "
      "shuffle_count={}",
      in.monitors.size(), in.pool.size(), distinct(cycle_ids), playlist.secondary_orders.size()));

  std::vector<PlanRow> rows;
  if (!in.monitors.empty() && !in.pool.empty()) rows = score_plan_rows(in.monitors, in.pool);
  std::vector<AppliedWallpaper> hits;
  std::vector<RenderJob> jobs;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PlanRow& row = rows[i];
    const std::size_t n = i + 1;
    const PhotoItem& photo = row.photo.photo;
    const auto prep_skipped = [&](const std::string& error) {
      log(
          fmt::format("wallpaper_stage=render_prep_skipped index={} monitor={} photo_id={} "
                      "error={}",
                      n, row.monitor.device_path, photo.photo_id, error));
      add_skipped_image(in.skipped, skipped_image_label(photo));
    };
    // Rendered from the full-size original only, also where the pool holds a thumbnail.
    auto source = download_wallpaper_original(app, in.client, in.dirs, in.user_id, photo);
    if (!source) {
      prep_skipped(command_error_to_json(source.error()));
      continue;
    }
    auto analysis = get_or_analyze_photo(app.database, in.dirs.db, photo.photo_id, *source);
    if (!analysis) {
      prep_skipped(analysis.error());
      continue;
    }
    auto facts = read_source_facts(*source);
    if (!facts) return plain_failure_of(facts);
    auto rendered = rendered_wallpaper_path(in.dirs, in.device_id, row.monitor, photo.photo_id,
                                            render_cache_key(*facts, row.monitor, row.fit_mode));
    if (!rendered) return plain_failure_of(rendered);
    if (rendered_cache_hit(*rendered, *source)) {
      log(
          fmt::format("wallpaper_stage=render_skipped index={} monitor={} display_name={} "
                      "photo_id={} mode={} rendered_path={}",
                      n, row.monitor.device_path, row.monitor.display_name, photo.photo_id,
                      fit_mode_name(row.fit_mode), utf8_lossy(rendered->native())));
      hits.push_back(applied_from(row, *source, *rendered));
    } else {
      jobs.push_back(RenderJob{row, *source, *analysis, *rendered, n});
    }
  }
  log(fmt::format("wallpaper_stage=render_plan_summary total_rows={} cache_hit={} cache_miss={}",
                  hits.size() + jobs.size(), hits.size(), jobs.size()));
  if (jobs.empty()) {
    emit_wallpaper_progress(app, "render", 4, "Using cached rendered images",
                            "No new wallpaper images need rendering.");
  }

  std::vector<AppliedWallpaper> rendered_set = std::move(hits);
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    const RenderJob& job = jobs[k];
    const MonitorSummary& monitor = job.row.monitor;
    const std::string& photo_id = job.row.photo.photo.photo_id;
    emit_wallpaper_progress(app, "render", 4,
                            fmt::format("Rendering wallpaper image {}/{}", k + 1, jobs.size()),
                            fmt::format("{} - {}x{} - {}", monitor.display_name, monitor.width,
                                        monitor.height, photo_id));
    log(
        fmt::format("wallpaper_stage=render_start index={} render_index={} total={} monitor={} "
                    "display_name={} photo_id={} mode={}",
                    job.number, k + 1, jobs.size(), monitor.device_path, monitor.display_name,
                    photo_id, fit_mode_name(job.row.fit_mode)));
    const auto began = steady_clock::now();
    std::string failure;
    auto image = compose_fit_mode(in.dirs, app.clock, monitor, job.row.fit_mode, job.analysis,
                                  job.source, tools.background);
    if (!image) {
      failure = decode_error_text(image.error());
    } else if (auto wrote = write_rendered_wallpaper(**image, job.rendered, tools.encoder);
               !wrote) {
      failure = wrote.error();
    }
    if (!failure.empty()) {
      const std::string label = source_label(job.source);
      log(
          fmt::format("wallpaper_stage=render_skipped index={} monitor={} photo_id={} file={} "
                      "error={}",
                      job.number, monitor.device_path, photo_id, label, failure));
      add_skipped_image(in.skipped, label);
      continue;
    }
    log(
        fmt::format("wallpaper_stage=render_completed index={} render_index={} total={} "
                    "monitor={} photo_id={} source_width={} source_height={} target_width={} "
                    "target_height={} render_duration_ms={} rendered_path={}",
                    job.number, k + 1, jobs.size(), monitor.device_path, photo_id,
                    job.analysis.width.value_or(0), job.analysis.height.value_or(0), monitor.width,
                    monitor.height, elapsed_ms(began), utf8_lossy(job.rendered.native())));
    rendered_set.push_back(applied_from(job.row, job.source, job.rendered));
  }

  std::vector<RenderedImageRow> rendered_rows;
  for (const auto& image : rendered_set) rendered_rows.push_back(rendered_row(image));
  std::vector<std::string> candidate_ids;
  for (const auto& photo : in.candidates) candidate_ids.push_back(photo.photo_id);
  if (auto saved =
          save_rendered_images(app.database, in.dirs.db, in.user_id, in.device_id, selection_key,
                               pool_signature, monitor_sig, rendered_rows, candidate_ids);
      !saved) {
    return plain_failure_of(saved);
  }
  log(fmt::format("wallpaper_stage=rendered_images_saved row_count={}", rendered_rows.size()));

  std::vector<AppliedWallpaper> assignments;
  for (std::size_t i = 0; i < in.monitors.size() && !cycle_ids.empty(); ++i) {
    const std::string& photo_id = cycle_ids[std::min(i, cycle_ids.size() - 1)];
    if (const auto* image = find_image(rendered_set, in.monitors[i].device_path, photo_id)) {
      assignments.push_back(*image);
    }
  }
  log(
      fmt::format("wallpaper_stage=cycle_assignments_result primary_count={} apply_photo_ids={} "
                  "rendered_row_count={}",
                  assignments.size(), fmt::join(cycle_ids, ","), rendered_set.size()));

  if (assignments.empty()) {
    std::vector<std::string> used;
    for (std::size_t i = 0; i < in.monitors.size() && i < cycle_ids.size(); ++i) {
      const MonitorSummary& monitor = in.monitors[i];
      if (const auto* own = find_image(rendered_set, monitor.device_path, cycle_ids[i])) {
        assignments.push_back(*own);
        used.push_back(cycle_ids[i]);
        continue;
      }
      for (const auto& image : rendered_set) {
        if (image.photo_id != cycle_ids[i]) continue;
        // Another monitor's image of the photo, shown on this one.
        AppliedWallpaper borrowed = image;
        borrowed.monitor = monitor;
        assignments.push_back(std::move(borrowed));
        used.push_back(cycle_ids[i]);
        break;
      }
    }
    log(
        fmt::format("wallpaper_stage=cycle_fallback_used monitor_count={} "
                    "fallback_assignment_count={} unique_photos={}",
                    in.monitors.size(), assignments.size(), distinct(used)));
  }
  // Nothing to show: the desktop, the applied set and the rotation stay as they are.
  if (assignments.empty()) {
    return std::unexpected(CommandError(kWallpaperResolveFailed));
  }

  log(fmt::format("wallpaper_stage=windows_apply_start assignment_count={}", assignments.size()));
  emit_wallpaper_progress(
      app, "apply", 5, "Applying the wallpaper",
      fmt::format("Applying {} monitor wallpaper assignments.", assignments.size()));
  const auto apply_began = steady_clock::now();
  // Every monitor is tried: one that fails keeps the later ones from no
  // picture, and the job then fails with the first failure.
  std::optional<DesktopError> first_failure;
  for (std::size_t j = 0; j < assignments.size(); ++j) {
    const AppliedWallpaper& image = assignments[j];
    const MonitorSummary& monitor = image.monitor;
    log(
        fmt::format("wallpaper_stage=windows_apply_monitor_start index={} monitor={} "
                    "rect={}x{}+{}+{} image_path={}",
                    j + 1, monitor.device_path, monitor.width, monitor.height, monitor.left,
                    monitor.top, utf8_lossy(image.rendered_path.native())));
    const std::vector<MonitorWallpaperAssignment> one = {
        MonitorWallpaperAssignment{monitor.device_path, image.rendered_path, monitor.left,
                                   monitor.top, monitor.width, monitor.height}};
    if (auto applied = app.desktop.apply_monitor_wallpapers(one); !applied) {
      log(fmt::format("wallpaper_stage=windows_apply_monitor_failed index={} monitor={} error={}",
                      j + 1, monitor.device_path, full_text(applied.error())));
      if (!first_failure) first_failure = std::move(applied.error());
      continue;
    }
    log(fmt::format("wallpaper_stage=windows_apply_monitor_completed index={} monitor={}", j + 1,
                    monitor.device_path));
  }
  if (first_failure) return std::unexpected(wallpaper_desktop_error(*first_failure));
  log(fmt::format("wallpaper_stage=windows_apply_completed apply_duration_ms={}",
                  elapsed_ms(apply_began)));

  std::vector<MonitorCacheRow> cache_rows;
  for (const auto& image : assignments) cache_rows.push_back(row_of<MonitorCacheRow>(image));
  if (auto saved = save_monitor_wallpaper_cache(app.database, in.dirs.db, in.user_id, in.device_id,
                                                selection_key, pool_signature, cache_rows);
      !saved) {
    return plain_failure_of(saved);
  }

  if (in.pool.empty()) return assignments;
  const std::uint64_t next = (start + 1) % in.pool.size();
  set_playlist_cursor(app.playlist, next);
  if (auto saved = save_rotation_state(app.database, in.dirs.db, in.user_id, in.device_id,
                                       pool_signature, monitor_sig, next);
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
