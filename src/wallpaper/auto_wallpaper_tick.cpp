/*
 * Changes the wallpaper once, from pictures rendered earlier. A tick collects the directories,
 * user, device and monitors, keeps the rendered rows that fit those monitors, derives from them a
 * pool of photos and a position in it, and picks one row per monitor. It applies these, then syncs
 * the lock screen, moves the position on and records the photo shown, in that order, so a failed
 * apply leaves the stored position alone. Where no fitting picture exists it hands over to the job
 * that renders new ones. The cause of the tick decides whether an unchanged layout is skipped and
 * which position counts.
 */
#include "wallpaper/auto_wallpaper_tick.hpp"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/command_error.hpp"
#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "core/backend_session.hpp"
#include "platform/desktop/monitor_assignment.hpp"
#include "storage/db/user_records.hpp"
#include "storage/db/wallpaper_records.hpp"
#include "wallpaper/desktop_failure.hpp"
#include "wallpaper/lock_screen_sync.hpp"
#include "wallpaper/monitor_inventory.hpp"
#include "wallpaper/rotation_playlist.hpp"
#include "wallpaper/state_snapshot.hpp"
#include "wallpaper/wallpaper_job.hpp"
#include "wallpaper/wallpaper_log.hpp"
#include "wallpaper/wallpaper_signatures.hpp"

namespace tovanel {

namespace {

// The dash keeps a log field from being empty.
std::string joined_or_dash(const std::vector<std::string>& parts) {
  if (parts.empty()) return "-";
  return fmt::to_string(fmt::join(parts, ","));
}

// Path and size together make the key, so a monitor DP-1 going from 1920x1080 to 2560x1440 is
// logged as one removed and one added.
std::string topology_key(const MonitorSummary& monitor) {
  return fmt::format("{}:{}x{}", monitor.device_path, monitor.width, monitor.height);
}

// The keys of `monitors` that `others` lack, in the order of `monitors`.
std::vector<std::string> keys_missing_from(const std::vector<MonitorSummary>& monitors,
                                           const std::vector<MonitorSummary>& others) {
  std::set<std::string> known;
  for (const auto& other : others) known.insert(topology_key(other));
  std::vector<std::string> keys;
  for (const auto& monitor : monitors) {
    if (!known.contains(topology_key(monitor))) keys.push_back(topology_key(monitor));
  }
  return keys;
}

// Serves the log only: whether the tick goes on is decided from the stored rotation state, not
// from this record. With the lock poisoned the note is left out and the tick continues.
void note_monitor_topology(LastMonitorTopology& record, const std::vector<MonitorSummary>& monitors,
                           const std::string& current_signature, const auto& log) {
  auto guard = record.lock();
  if (!guard) return;
  std::optional<std::vector<MonitorSummary>>& stored = **guard;
  if (!stored) {
    log(fmt::format("monitor_topology_initialized monitor_count={} monitor_signature={}",
                    monitors.size(), current_signature));
    stored = monitors;
    return;
  }
  const std::string previous_signature = monitor_signature(*stored);
  if (previous_signature == current_signature) return;
  log(fmt::format(
      "monitor_topology_changed previous_count={} current_count={} added={} "
      "removed={} previous_signature={} current_signature={}",
      stored->size(), monitors.size(), joined_or_dash(keys_missing_from(monitors, *stored)),
      joined_or_dash(keys_missing_from(*stored, monitors)), previous_signature, current_signature));
  // Replaced only after the log line, which still needs the old layout for its counts and
  // differences.
  stored = monitors;
}

// The size must match exactly: a picture made for 1920x1080 does not count for the same monitor at
// 2560x1440.
bool shows_on(const RenderedImageRow& row, const MonitorSummary& monitor) {
  return row.monitor_device_path == monitor.device_path && row.width == monitor.width &&
         row.height == monitor.height;
}

bool is_alive(const MonitorWallpaperAssignment& target,
              const std::vector<NativeMonitor>& attached) {
  return std::ranges::any_of(attached, [&](const NativeMonitor& monitor) {
    // The attached sizes are signed. Negative ones are ruled out before the cast, which would turn
    // -1 into 4294967295.
    return monitor.device_path == target.device_path && monitor.width >= 0 && monitor.height >= 0 &&
           static_cast<std::uint32_t>(monitor.width) == target.width &&
           static_cast<std::uint32_t>(monitor.height) == target.height;
  });
}

std::vector<MonitorWallpaperAssignment> alive_targets(
    const std::vector<MonitorWallpaperAssignment>& targets,
    const std::vector<NativeMonitor>& attached) {
  std::vector<MonitorWallpaperAssignment> alive;
  for (const auto& target : targets) {
    if (is_alive(target, attached)) alive.push_back(target);
  }
  return alive;
}

// `position` counts from 0 in the list given to apply_in_order, so it must be looked up in that
// same list; the log lines show it plus one.
struct FailedApply {
  std::size_t position = 0;
  DesktopError error;
};

// Every target is tried, each failure logged; the first failure.
std::optional<FailedApply> apply_in_order(AppContext& app, const AppDataDirs& dirs,
                                          const std::vector<MonitorWallpaperAssignment>& targets) {
  // A failure does not undo or stop the others: with three targets and the second failing, the
  // first and third show their new pictures and the result holds position 1.
  std::optional<FailedApply> first;
  for (std::size_t p = 0; p < targets.size(); ++p) {
    if (auto applied = apply_cached_monitor_wallpaper(app, dirs, p, targets[p]); !applied) {
      append_wallpaper_log(
          dirs, app.clock,
          fmt::format("wallpaper_stage=windows_apply_cached_monitor_failed index={} monitor={} "
                      "error={}",
                      p + 1, targets[p].device_path, text(applied.error())));
      // The error is moved out here, after the log line has read it.
      if (!first) first = FailedApply{p, std::move(applied.error())};
    }
  }
  return first;
}

// The renders are for monitors that are no longer there as they were: the
// pictures are made for the ones there are now, as the page's job makes them,
// going on from the stored position while the photos are the same. The job
// reports its progress to the page as the command's does; a failed one says
// it has ended, so the page shows nothing running.
Result<void, CommandError> make_for_current_monitors(AppContext& app, const auto& log,
                                                     std::size_t monitor_count,
                                                     const std::string& signature,
                                                     TickCause cause) {
  log(fmt::format(
      "auto_wallpaper_render_for_monitors monitor_count={} current_monitor_signature={}",
      monitor_count, signature));
  // Only a layout followed with the rotation off asks for the photos shown, since there a new
  // layout must not change what the user sees.
  const StoredRotation rotation =
      cause == TickCause::FollowLayout ? StoredRotation::ShownPhotos : StoredRotation::SamePhotos;
  auto made =
      apply_saved_selection(app, SavedSelectionRun{.source = "rotation", .rotation = rotation});
  if (!made) {
    emit_wallpaper_progress(app, "failed", 6, "Wallpaper not changed", text(made.error()));
    return failure_of(made);
  }
  // A successful job returns the images it had to skip; they are logged and do not make the tick
  // fail.
  log(fmt::format("auto_wallpaper_render_for_monitors_completed skipped_images={}",
                  joined_or_dash(*made)));
  return {};
}

// What every step of a tick works on.
struct TickRun {
  AppDataDirs dirs;
  std::string user_id;
  std::string device_id;
  std::vector<MonitorSummary> monitors;
};

// The job's first steps without its download client and photo list; a monitor failure passes as is.
Result<TickRun, CommandError> prepare_tick(AppContext& app) {
  // The first step that fails ends the tick with its error. The directories come first because the
  // device id is looked up in them.
  TickRun run;
  run.dirs = TRY(wallpaper_data_dirs(app));
  run.user_id = TRY(signed_in_wallpaper_user(app)).user_id;
  run.device_id = TRY(wallpaper_device_id(app, run.dirs));
  run.monitors = TRY(load_monitor_inventory(app));
  return run;
}

// Whether the layout asks for a change; a skip is logged.
bool layout_wants_change(AppContext& app, const TickRun& run, const std::string& signature,
                         TickCause cause, const auto& log) {
  // Has to come before the rows are matched: with no monitors no row fits, and the tick would go
  // on to ask for new renders.
  if (run.monitors.empty()) {
    log("auto_wallpaper_skip reason=no_monitors");
    return false;
  }
  // A timed tick is meant to change the photo on an unchanged layout, so only the other two causes
  // are checked.
  if (cause != TickCause::Interval) {
    // A change and its undoing, or a change of something else than the
    // monitors' places and sizes: the pictures shown fit.
    const auto stored = fetch_rotation_state(app.database, run.dirs.db, run.user_id, run.device_id);
    // A failed read or a missing state is no match, so the tick goes on rather than skip a change
    // it cannot rule out.
    if (stored && *stored && (*stored)->monitor_signature == signature) {
      log("auto_wallpaper_skip reason=monitors_unchanged current_monitor_signature=" + signature);
      return false;
    }
  }
  return true;
}

// The rendered rows this layout can show, and whether any row was rendered at all.
struct LayoutRenders {
  std::vector<RenderedImageRow> kept;
  bool rendered_before = false;
};

Result<LayoutRenders, CommandError> renders_for_layout(AppContext& app, const TickRun& run) {
  auto rows = fetch_rendered_images(app.database, run.dirs.db, run.user_id, run.device_id);
  if (!rows) return plain_failure_of(rows);
  LayoutRenders renders;
  // Taken before the filter, so the caller can tell a device that never had a picture from one
  // whose pictures fit other monitors or are gone from disk.
  renders.rendered_before = !rows->empty();
  for (auto& row : *rows) {
    const bool on_a_monitor = std::ranges::any_of(
        run.monitors, [&](const MonitorSummary& monitor) { return shows_on(row, monitor); });
    // A row can outlast its picture file, so the file is looked for as well.
    if (on_a_monitor && path_exists(row.rendered_path)) renders.kept.push_back(std::move(row));
  }
  // By cycle, then by monitor within the cycle. Later searches take the first match, so the
  // earliest cycle wins where a photo was rendered more than once.
  std::ranges::stable_sort(renders.kept, [](const RenderedImageRow& a, const RenderedImageRow& b) {
    if (a.cycle_order != b.cycle_order) return a.cycle_order < b.cycle_order;
    return a.monitor_order < b.monitor_order;
  });
  return renders;
}

void log_cached_inventory(const std::vector<RenderedImageRow>& kept, std::size_t monitor_count,
                          const std::string& signature, const auto& log) {
  std::set<std::string> distinct_photos;
  std::uint64_t cycle_count = 0;
  for (const auto& row : kept) {
    distinct_photos.insert(row.photo_id);
    // The highest cycle plus one, not a count of those present: orders 0, 1 and 4 give 5. Widened
    // first, so the largest 32-bit order does not wrap to 0.
    cycle_count = std::max<std::uint64_t>(cycle_count, std::uint64_t{row.cycle_order} + 1);
  }
  log(
      fmt::format("auto_wallpaper_cached_inventory monitor_count={} rendered_entry_count={} "
                  "rendered_photo_count={} cycle_count={} current_monitor_signature={}",
                  monitor_count, kept.size(), distinct_photos.size(), cycle_count, signature));
}

// The photos of the kept rows, each once, in the order of their first cycle.
std::vector<std::string> rotation_pool(const std::vector<RenderedImageRow>& kept) {
  // Rows A in cycle 0, B in 0, A in 1 and C in 1 give the pool A, B, C. Positions and selections
  // are indexes into this list, so its order must come out the same on each tick.
  std::vector<std::pair<std::string, std::uint32_t>> firsts;
  for (const auto& row : kept) {
    const bool seen =
        std::ranges::any_of(firsts, [&](const auto& f) { return f.first == row.photo_id; });
    if (!seen) firsts.emplace_back(row.photo_id, row.cycle_order);
  }
  // Stable, so photos that first appear in the same cycle keep their monitor order.
  std::ranges::stable_sort(firsts, {}, &std::pair<std::string, std::uint32_t>::second);
  std::vector<std::string> pool;
  for (auto& first : firsts) pool.push_back(std::move(first.first));
  return pool;
}

// Where the rotation stands in a pool of `pool_size` photos.
std::uint64_t rotation_start(AppContext& app, const TickRun& run, const std::string& pool_signature,
                             std::size_t pool_size, const std::string& signature, TickCause cause) {
  // Stays 0 when nothing is stored, the read fails or the stored position belongs to another pool.
  std::uint64_t start = 0;
  if (const auto stored =
          fetch_rotation_state(app.database, run.dirs.db, run.user_id, run.device_id);
      stored && *stored && (*stored)->photo_pool_signature == pool_signature) {
    // The pool holds only photos with a usable render and may be shorter than when the position
    // was stored: a stored 7 in a pool of 5 becomes 2. The caller has ruled out an empty pool,
    // which would divide by zero here.
    const std::uint64_t next_stored = (*stored)->next_index % pool_size;
    // One step back from the next position, with the pool size added first so that 0 does not wrap
    // below zero: in a pool of 5, next 0 gives 4 and next 3 gives 2.
    if (cause == TickCause::FollowLayout) {
      // The position shown, whatever layout it was shown on: the next one
      // stays next.
      start = (next_stored + pool_size - 1) % pool_size;
    } else if ((*stored)->monitor_signature == signature) {
      // For the other causes the position counts only on the layout it was stored with; on a new
      // layout the pool starts from 0.
      start = next_stored;
    }
  }
  return start;
}

void log_playlist(const WallpaperPlaylist& playlist, const auto& log) {
  // The size is raised to at least 1 for the remainder, so that an empty playlist can be logged
  // too.
  log(fmt::format(
      "auto_wallpaper_playlist_dump rebuilt={} cursor={} pos={} pool_size={} "
      "primary_len={} shuffle_count={}",
      playlist.rebuilt ? "true" : "false", playlist.cursor,
      playlist.cursor % std::max<std::uint64_t>(playlist.pool_size, 1), playlist.pool_size,
      playlist.primary_order.size(), playlist.secondary_orders.size()));
}

// One kept row per monitor for the selected photos; a monitor without one is left out.
std::vector<RenderedImageRow> rows_for_selection(const WallpaperPlaylist& playlist,
                                                 const std::vector<std::string>& pool,
                                                 const std::vector<RenderedImageRow>& kept,
                                                 const std::vector<MonitorSummary>& monitors) {
  // Entry i of the selection is the pool index of the photo for monitor i.
  const std::vector<std::uint64_t> selected = select_cycle_photos(playlist);
  std::vector<RenderedImageRow> assignments;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    // A selection shorter than the monitor list, or an index past the pool, leaves that monitor
    // out instead of reading beyond the end.
    if (i >= selected.size() || selected[i] >= pool.size()) continue;
    const std::string& photo_id = pool[selected[i]];
    const auto row = std::ranges::find_if(kept, [&](const RenderedImageRow& candidate) {
      return shows_on(candidate, monitors[i]) && candidate.photo_id == photo_id;
    });
    // Nothing stands in for a row not found; the caller sees the gap by comparing the count of
    // rows with that of monitors.
    if (row != kept.end()) assignments.push_back(*row);
  }
  return assignments;
}

// The monitors no kept row shows on, as the log names them.
std::vector<std::string> monitors_without_renders(const std::vector<RenderedImageRow>& kept,
                                                  const std::vector<MonitorSummary>& monitors) {
  // Looks for a picture of any photo, not just the selected one, so an empty result beside an
  // incomplete selection means that only the chosen photo lacks a render.
  std::vector<std::string> missing;
  for (const auto& monitor : monitors) {
    const bool has_renders = std::ranges::any_of(
        kept, [&](const RenderedImageRow& row) { return shows_on(row, monitor); });
    if (!has_renders) {
      missing.push_back(fmt::format("{}:{}x{}:{}", monitor.display_name, monitor.width,
                                    monitor.height, monitor.device_path));
    }
  }
  return missing;
}

// The rows' pictures applied to the monitors still attached, with one retry.
Result<void, CommandError> apply_with_one_retry(AppContext& app, const AppDataDirs& dirs,
                                                const std::vector<RenderedImageRow>& assignments,
                                                const auto& log) {
  std::vector<MonitorWallpaperAssignment> targets;
  for (const auto& row : assignments) {
    targets.push_back(MonitorWallpaperAssignment{row.monitor_device_path, row.rendered_path, 0, 0,
                                                 row.width, row.height});
  }
  // Read again right before applying, as a monitor may have gone or changed its size since the
  // tick began.
  auto attached = app.desktop.list_attached_monitors();
  if (!attached) return std::unexpected(CommandError::plain(std::move(attached.error().message)));
  const auto alive = alive_targets(targets, *attached);
  // No target left is not a failure: the tick carries on and the rotation still moves.
  if (alive.empty()) {
    log("auto_wallpaper_skip reason=no_alive_windows_monitor_assignments");
  } else if (const auto failed = apply_in_order(app, dirs, alive)) {
    // The position belongs to `alive`, the list that was applied, and not to `assignments`, which
    // may be longer.
    log(fmt::format(
        "wallpaper_stage=windows_apply_cached_monitor_retry reason=apply_failed "
        "index={} monitor={} error={}",
        failed->position + 1, alive[failed->position].device_path, text(failed->error)));
    // The first failure may come from a monitor that has just gone, so the list is read once more
    // before the retry.
    auto again = app.desktop.list_attached_monitors();
    if (!again) return std::unexpected(CommandError::plain(std::move(again.error().message)));
    // Filtered from all targets, not from the first survivors: a monitor that came back in between
    // gets its picture, and those already done are set again.
    const auto still_alive = alive_targets(targets, *again);
    if (still_alive.empty()) {
      log("auto_wallpaper_skip reason=no_alive_windows_monitor_assignments_after_retry");
    } else if (auto second = apply_in_order(app, dirs, still_alive)) {
      // Only a failure of the second round reaches the caller.
      return std::unexpected(wallpaper_desktop_error(second->error));
    }
  }
  return {};
}

// The rotation moved on to `next`, in memory and stored.
Result<void, CommandError> move_rotation_on(AppContext& app, const TickRun& run,
                                            const std::string& pool_signature,
                                            const std::string& signature, std::uint64_t next) {
  // Memory moves first. If the store then fails, the tick ends with that error and the photo shown
  // is not recorded, though the cursor in memory has already moved.
  set_playlist_cursor(app.playlist, next);
  if (auto saved = save_rotation_state(app.database, run.dirs.db, run.user_id, run.device_id,
                                       pool_signature, signature, next);
      !saved) {
    return plain_failure_of(saved);
  }
  return {};
}

// The photo shown last into the state and the stored settings; a failed store is logged.
Result<void, CommandError> record_shown_photo(AppContext& app, const TickRun& run,
                                              const std::string& photo, const auto& log) {
  DesktopSettings settings;
  // Held from the change in memory through the store, so that of two writers holding it the later
  // change is also the one stored last.
  const std::lock_guard writes(*app.state.settings_writes);
  {
    // The state lock covers only the change and the copy, not the database write, so readers of
    // the state do not wait for the disk.
    auto state = app.state.bootstrap->lock();
    if (!state)
      return std::unexpected(CommandError::plain(std::string(kWallpaperStateUpdateFailed)));
    (*state)->last_wallpaper_photo_id = photo;
    change_settings(**state).last_wallpaper_photo_id = photo;
    settings = (*state)->settings;
  }
  // The picture is already on the desktop and in the state, so a failed store does not make the
  // cycle a failed one.
  if (auto saved = save_desktop_settings(app.database, run.dirs, run.user_id, settings); !saved) {
    log("auto_wallpaper_settings_persist_failed error=" + saved.error());
  }
  return {};
}

}  // namespace

// Applies a single target, so a failure can be tied to its monitor. `position` is used for the log
// alone.
Result<void, DesktopError> apply_cached_monitor_wallpaper(
    AppContext& app, const AppDataDirs& dirs, std::size_t position,
    const MonitorWallpaperAssignment& target) {
  append_wallpaper_log(
      dirs, app.clock,
      fmt::format("wallpaper_stage=windows_apply_cached_monitor_start index={} monitor={} "
                  "image_path={}",
                  position + 1, target.device_path, target.image.string()));
  // A failure returns from here, so a start line in the log without its completed line marks an
  // apply that failed.
  TRY(app.desktop.apply_monitor_wallpapers({target}));
  append_wallpaper_log(
      dirs, app.clock,
      fmt::format("wallpaper_stage=windows_apply_cached_monitor_completed index={} monitor={}",
                  position + 1, target.device_path));
  return {};
}

// The scheduler calls this with the wallpaper job lock held; the tick does not take that lock
// itself. A skip returns success, so it also clears a failure shown from an earlier cycle.
Result<void, CommandError> auto_wallpaper_tick(AppContext& app,
                                               LastMonitorTopology& last_monitor_topology,
                                               TickCause cause) {
  const TickRun run = TRY(prepare_tick(app));
  const auto log = [&](std::string_view line) { append_wallpaper_log(run.dirs, app.clock, line); };
  const std::vector<MonitorSummary>& monitors = run.monitors;

  const std::string current_signature = monitor_signature(monitors);
  note_monitor_topology(last_monitor_topology, monitors, current_signature, log);
  if (!layout_wants_change(app, run, current_signature, cause, log)) return {};

  const LayoutRenders renders = TRY(renders_for_layout(app, run));
  const std::vector<RenderedImageRow>& kept = renders.kept;
  // Three cases meet here: no render ever made ends the tick quietly, while renders for other
  // monitors, or ones whose files are gone, lead to new pictures.
  if (kept.empty()) {
    log("auto_wallpaper_skip reason=no_rendered_wallpapers current_monitor_signature=" +
        current_signature);
    // Nothing was ever made here: there is no wallpaper of the user's to follow.
    if (!renders.rendered_before) return {};
    return make_for_current_monitors(app, log, monitors.size(), current_signature, cause);
  }
  log_cached_inventory(kept, monitors.size(), current_signature, log);

  const std::vector<std::string> pool = rotation_pool(kept);
  // The steps below take remainders by the pool size, so an empty pool must not get past this
  // point.
  if (pool.empty()) {
    log("auto_wallpaper_skip reason=empty_pool");
    return {};
  }
  // The first kept row speaks for the whole pool; `kept` is known not to be empty here.
  const std::string pool_signature = kept.front().photo_pool_signature;
  const std::uint64_t start =
      rotation_start(app, run, pool_signature, pool.size(), current_signature, cause);
  // Wraps at the end: in a pool of 5, position 3 is followed by 4 and position 4 by 0.
  const std::uint64_t next = start + 1 == pool.size() ? 0 : start + 1;
  const WallpaperPlaylist playlist =
      playlist_for_pool(app.playlist, pool_signature, pool.size(), monitors, start);
  log_playlist(playlist, log);

  const std::vector<RenderedImageRow> assignments =
      rows_for_selection(playlist, pool, kept, monitors);
  // A partial set is not applied, as some monitors would change while others kept the old photo.
  if (assignments.size() < monitors.size()) {
    const std::vector<std::string> missing = monitors_without_renders(kept, monitors);
    log(
        fmt::format("auto_wallpaper_skip reason=incomplete_rendered_match selected={} "
                    "expected={} missing_monitors={} cursor={}",
                    assignments.size(), monitors.size(), joined_or_dash(missing), playlist.cursor));
    // Following the layout, the photos shown must be shown, not passed by.
    if (!missing.empty() || cause == TickCause::FollowLayout) {
      return make_for_current_monitors(app, log, monitors.size(), current_signature, cause);
    }
    // Moving past the position keeps one missing render from stalling the
    // rotation until the next manual job.
    return move_rotation_on(app, run, pool_signature, current_signature, next);
  }
  std::vector<std::string> apply_ids;
  for (const auto& row : assignments) apply_ids.push_back(row.photo_id);
  log(
      fmt::format("auto_wallpaper_apply_cached cursor={} apply_photo_ids={} assignment_count={} "
                  "monitor_count={}",
                  playlist.cursor, joined_or_dash(apply_ids), assignments.size(), monitors.size()));

  // A failure returns before the position is stored, so the photos are not passed over as if they
  // had been shown.
  TRY(apply_with_one_retry(app, run.dirs, assignments, log));

  // Comes after the desktop has its new pictures, and reads the setting now, so a switch made
  // during the tick already counts.
  sync_lockscreen_after_wallpaper(
      app, run.dirs, read_state_snapshot(*app.state.bootstrap).settings.lockscreen_enabled);
  TRY(move_rotation_on(app, run, pool_signature, current_signature, next));
  // One photo stands for the whole cycle: with A and B on two monitors, B is recorded. The list
  // cannot be empty here, as there is at least one monitor and each has its row.
  return record_shown_photo(app, run, assignments.back().photo_id, log);
}

}  // namespace tovanel
