/*
 * Turns the monitors and the resolved photo pool into the work of one run. The signatures come
 * first, because the stored rotation position is taken up only after comparison with them; from
 * that position the playlist picks the photos of this cycle. Apart from that, the monitors and the
 * pool are scored into plan rows, and each row in turn becomes a cache hit, a render job or a
 * skipped image. Analyses are looked up in parallel before that loop and remembered for it, so
 * rows sharing a photo do not repeat the work.
 */
#include "wallpaper/wallpaper_plan.hpp"

#include <map>
#include <optional>
#include <set>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/budgeted_tasks.hpp"
#include "common/failure_of.hpp"
#include "common/local_path_text.hpp"
#include "common/utf8_text.hpp"
#include "storage/db/photo_analysis_cache.hpp"
#include "storage/db/wallpaper_records.hpp"
#include "wallpaper/rotation_playlist.hpp"
#include "wallpaper/state_snapshot.hpp"
#include "wallpaper/wallpaper_log.hpp"
#include "wallpaper/wallpaper_signatures.hpp"
#include "wallpaper/wallpaper_work_limits.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

const char* yes_no(bool value) {
  return value ? "true" : "false";
}

// Without a pool, a stored row or a matching photo signature the run starts at 0, so a failed read
// restarts the rotation instead of failing the run. A changed monitor signature resets it only
// under SamePhotosAndMonitors.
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
  // The pool is known to be non-empty here, which the modulo needs. With 5 photos a stored 12
  // becomes 2, and ShownPhotos steps back to 1. Adding the size before subtracting keeps the
  // unsigned value from wrapping: a stored 0 gives (0 + 5 - 1) % 5 = 4.
  const std::uint64_t next = row.next_index % in.pool.size();
  if (in.rotation == StoredRotation::ShownPhotos)
    return (next + in.pool.size() - 1) % in.pool.size();
  return next;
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
    // A step that fails midway gives 0, not the rows counted so far, so the log cannot tell an
    // unreadable table from an empty one.
    if (!step) return 0;
    if (!*step) return count;
    ++count;
  }
}

std::string pool_label(const std::vector<ResolvedPhotoAsset>& pool, std::uint64_t index) {
  // An index outside the pool prints as "?", so a dump can still show an order that does not fit
  // the pool.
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
    // The primary order is printed apart, so numbering starts at 2: secondary_orders[0] is mon2
    // and secondary_orders[1] is mon3.
    secondary += fmt::format("mon{}=[{}]", i + 2, order_labels(pool, playlist.secondary_orders[i]));
  }
  if (playlist.secondary_orders.empty()) secondary = "(none)";
  // Avoids a modulo by zero for an empty pool, whose position then prints as 0. With 5 photos,
  // cursor 7 prints pos=2.
  const std::uint64_t size = playlist.pool_size == 0 ? 1 : playlist.pool_size;
  return fmt::format(
      "wallpaper_stage=playlist_dump rebuilt={} cursor={} pos={} pool_size={} "
      "primary=[{}] {}",
      yes_no(playlist.rebuilt), playlist.cursor, playlist.cursor % size, playlist.pool_size,
      order_labels(pool, playlist.primary_order), secondary);
}

// The rows of one photo, one per monitor, analyse the same file: it is
// looked up once for them all.
class RunAnalyses {
 public:
  explicit RunAnalyses(const WallpaperPlanInput& in) : in_(in) {}

  // The stored analyses of the photos whose original is here already, looked
  // up side by side on the pool: each is a database round trip, which the
  // rows below then find made. Nothing is measured here: a photo without a
  // stored analysis that still describes its file is left for its row.
  void prefetch(const std::vector<PlanRow>& rows) {
    std::vector<std::pair<std::string, fs::path>> wanted;
    std::set<std::pair<std::string, std::string>> seen;
    for (const PlanRow& row : rows) {
      const PhotoItem& photo = row.photo.photo;
      if (!photo.local_original_path) continue;
      fs::path file = native_local_path(*photo.local_original_path);
      std::error_code error;
      // A missing original is downloaded by its row, in the rows' order.
      if (!fs::exists(file, error)) continue;
      // The pair copies the path before it is moved into wanted, and only the first row with that
      // pair adds a lookup: 2 monitors and 3 photos on disk give 6 rows but 3 lookups.
      if (seen.emplace(photo.photo_id, file.native()).second) {
        wanted.emplace_back(photo.photo_id, std::move(file));
      }
    }
    // A single lookup gains nothing from the pool; of() makes it when its row comes.
    if (wanted.size() < 2) return;
    // A measure that always fails limits these lookups to stored analyses: where the file would
    // have to be measured, the lookup fails and its element of found stays empty.
    const ImageMeasure stored_only = [](const fs::path&) -> Result<ImageSize, std::string> {
      return std::unexpected(std::string("not stored"));
    };
    const PhotoAnalysisTools tools{in_.app.clock, stored_only};
    // Sized before any task starts, so each task writes its own element without a lock and nothing
    // reallocates meanwhile.
    std::vector<std::optional<PhotoMetadata>> found(wanted.size());
    {
      BudgetedTasks lookups(in_.app.pool, TaskLimits{wallpaper_work_limits().width}, wanted.size());
      for (std::size_t i = 0; i < wanted.size(); ++i) {
        // The index is captured by value because i moves on before the task runs. A lookup
        // reserves no memory, and one that fails needs no handler, since its empty element already
        // sends the row to of().
        lookups.start(0,
                      [&, i] {
                        auto analysis =
                            get_or_analyze_photo(in_.app.database, in_.dirs.db, wanted[i].first,
                                                 wanted[i].second, tools);
                        if (analysis) found[i] = std::move(*analysis);
                      },
                      {});
      }
      // The tasks refer to wanted, found and tools, so all must have ended before found is read
      // and these locals go away.
      lookups.wait();
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      if (found[i]) {
        known_.emplace(std::make_pair(wanted[i].first, wanted[i].second.native()), *found[i]);
      }
    }
  }

  // Answers from prefetch or an earlier row, and otherwise runs the full analysis, which may
  // measure the file. Only successes are kept, so a failure is tried again at the photo's next
  // row.
  Result<PhotoMetadata, std::string> of(const std::string& photo_id, const fs::path& source) {
    const auto key = std::make_pair(photo_id, source.native());
    if (const auto found = known_.find(key); found != known_.end()) return found->second;
    auto analysis = get_or_analyze_photo(in_.app.database, in_.dirs.db, photo_id, source);
    if (analysis) known_.emplace(key, *analysis);
    return analysis;
  }

 private:
  const WallpaperPlanInput& in_;
  // Keyed by path as well as id, so an analysis is never reused for the same photo at another
  // path. It needs no lock: the pool tasks write to found, and only the calling thread fills this
  // map.
  std::map<std::pair<std::string, std::string>, PhotoMetadata> known_;
};

}  // namespace

Result<WallpaperPlan, CommandError> plan_wallpapers(const WallpaperPlanInput& in) {
  AppContext& app = in.app;
  const auto log = [&](std::string_view line) { append_wallpaper_log(in.dirs, app.clock, line); };

  WallpaperPlan plan;
  plan.selection_key = group_selection_key(in.enabled_group_ids);
  plan.pool_signature = photo_pool_signature(in.candidates);
  plan.monitor_signature = monitor_signature(in.monitors);
  // Compares both signatures with the stored ones, so they must be set before this call.
  plan.start = start_index(in, plan.pool_signature, plan.monitor_signature);

  log(
      fmt::format("wallpaper_stage=plan_rows_prepare device_id={} use_cache=false "
                  "cache_entry_count={} monitor_count={} candidate_count={} "
                  "resolved_asset_count={}",
                  in.device_id, previous_cache_count(in), in.monitors.size(), in.candidates.size(),
                  in.pool.size()));
  emit_wallpaper_progress(app, "plan", 3, "Planning monitor wallpapers",
                          fmt::format("Planning assignments for {} monitors.", in.monitors.size()));

  const WallpaperPlaylist playlist =
      playlist_for_pool(app.playlist, plan.pool_signature, in.pool.size(), in.monitors, plan.start);
  log(playlist_dump(playlist, in.pool));

  // The playlist gives indexes into the pool; at() throws on one outside it instead of reading
  // past the end.
  for (const std::uint64_t index : select_cycle_photos(playlist)) {
    plan.cycle_ids.push_back(in.pool.at(index).photo.photo_id);
  }
  log(
      fmt::format("wallpaper_stage=cycle_selection monitor_count={} rotation_start_index={} "
                  "apply_photo_ids={}",
                  in.monitors.size(), plan.start, fmt::join(plan.cycle_ids, ",")));
  log(
      fmt::format("wallpaper_stage=cycle_diversity monitor_count={} pool_len={} unique_photos={} "
                  "shuffle_count={}",
                  in.monitors.size(), in.pool.size(), distinct_ids(plan.cycle_ids),
                  playlist.secondary_orders.size()));

  std::vector<PlanRow> rows;
  // Without monitors or photos the rows stay empty, so prefetch returns at once and the plan has
  // neither hits nor jobs.
  if (!in.monitors.empty() && !in.pool.empty()) rows = score_plan_rows(in.monitors, in.pool);
  RunAnalyses analyses(in);
  analyses.prefetch(rows);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PlanRow& row = rows[i];
    // Counts plan rows, skipped ones included. If rows 1 and 3 need rendering and row 2 is
    // skipped, the second job still carries number 3.
    const std::size_t n = i + 1;
    const PhotoItem& photo = row.photo.photo;
    // Logs the reason and adds the photo to the caller's skipped list; the loop then goes on, so
    // one bad photo does not end the run.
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
    auto analysis = analyses.of(photo.photo_id, *source);
    if (!analysis) {
      prep_skipped(analysis.error());
      continue;
    }
    // The facts go into the render cache key, so without them no rendered path can be formed.
    // Failing here ends the whole plan, unlike the two skips above.
    auto facts = read_source_facts(*source);
    if (!facts) return plain_failure_of(facts);
    auto rendered = rendered_wallpaper_path(in.dirs, in.device_id, row.monitor, photo.photo_id,
                                            render_cache_key(*facts, row.monitor, row.fit_mode));
    if (!rendered) return plain_failure_of(rendered);
    // A hit is not rendered again but still belongs to the result: render_wallpapers starts from
    // the hits and appends the images it makes.
    if (rendered_cache_hit(*rendered, *source)) {
      log(
          fmt::format("wallpaper_stage=render_skipped index={} monitor={} display_name={} "
                      "photo_id={} mode={} rendered_path={}",
                      n, row.monitor.device_path, row.monitor.display_name, photo.photo_id,
                      fit_mode_name(row.fit_mode), utf8_lossy(rendered->native())));
      plan.hits.push_back(applied_from(row, *source, *rendered));
    } else {
      // The job holds copies of all it needs, because rows and analyses end with this function.
      plan.jobs.push_back(RenderJob{row, *source, *analysis, *rendered, n});
    }
  }
  // Skipped rows are in neither list: 6 rows with 1 skipped and 2 hits log a total of 5 and 3
  // misses.
  log(fmt::format("wallpaper_stage=render_plan_summary total_rows={} cache_hit={} cache_miss={}",
                  plan.hits.size() + plan.jobs.size(), plan.hits.size(), plan.jobs.size()));
  // The rendering stage emits no progress when it has no jobs, so the step is reported from here.
  if (plan.jobs.empty()) {
    emit_wallpaper_progress(app, "render", 4, "Using cached rendered images",
                            "No new wallpaper images need rendering.");
  }
  return plan;
}

}  // namespace tovanel
