/*
 * Takes the user's saved photo selection from the database to the desktop. set_wallpaper stops the
 * timed schedule, takes the job lock and calls apply_saved_selection, which gathers folders,
 * download client, user and candidates into a SavedSelectionJob for apply_wallpapers and then has
 * the lock screen follow. apply_wallpapers loads the monitors, makes the candidates local and goes
 * through the planner or, with no monitor, through one photo for the whole desktop; both ways give
 * the same kind of list, so one recording step serves both. Errors travel up as CommandError,
 * while photos that drop out gather in one `skipped` list passed down by reference.
 */
#include "wallpaper/wallpaper_job.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <mutex>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/command_error.hpp"
#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "common/utf8_text.hpp"
#include "core/backend_session.hpp"
#include "storage/db/photo_rows.hpp"
#include "storage/db/user_records.hpp"
#include "wallpaper/lock_screen_sync.hpp"
#include "wallpaper/magick_background.hpp"
#include "wallpaper/monitor_inventory.hpp"
#include "wallpaper/state_snapshot.hpp"
#include "wallpaper/wallpaper_log.hpp"
#include "wallpaper/wallpaper_originals.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

void error_line(const std::string& line) {
  std::fputs((line + "\n").c_str(), stderr);
}

// No monitor reported: one photo over the whole desktop, the first whose
// original can be had and set.
Result<std::vector<AppliedWallpaper>, CommandError> single_display_fallback(
    AppContext& app, const AppDataDirs& dirs, std::string_view user_id, HttpClient& client,
    const std::vector<ResolvedPhotoAsset>& assets, std::vector<std::string>& skipped) {
  for (const auto& asset : assets) {
    const std::string& photo_id = asset.photo.photo_id;
    // The file an asset was resolved with may be its thumbnail, so the original is asked for here,
    // which can mean a download even at this late stage.
    auto original = download_wallpaper_original(app, client, dirs, user_id, asset.photo);
    if (!original) {
      error_line(fmt::format("[wallpaper] single-monitor original failed: {} ({})", photo_id,
                             command_error_to_json(original.error())));
      add_skipped_image(skipped, skipped_image_label(asset.photo));
      continue;
    }
    // Stays empty when the photo was set; either a file that cannot be found or a refusal by the
    // desktop fills it and moves the loop on to the next photo.
    std::string failure;
    struct stat info {};
    if (::stat(original->c_str(), &info) != 0) {
      failure = command_error_to_json(
          CommandError(kWallpaperFileNotExists).with_param("path", utf8_lossy(original->native())));
    } else if (auto set = app.desktop.set_wallpaper_all_monitors(*original); !set) {
      failure = text(set.error());
    }
    if (!failure.empty()) {
      error_line(fmt::format("[wallpaper] single-monitor set failed: {} ({})", photo_id, failure));
      add_skipped_image(skipped, skipped_image_label(asset.photo));
      continue;
    }
    MonitorSummary whole;
    whole.device_path = "single-display";
    whole.display_name = "Single Display";
    // An analysis may lack orientation or size; such a photo is still used, and its log line then
    // shows a resolution of 0x0.
    whole.orientation = asset.analysis.orientation.value_or("unknown");
    whole.logical_index = 1;
    whole.native_index = 0;
    whole.width = asset.analysis.width.value_or(0);
    whole.height = asset.analysis.height.value_or(0);
    whole.is_primary = true;
    // Nothing is rendered on this path, so the original fills both path fields, and the scores are
    // a fixed 1.0 because no photo was matched against a monitor.
    return std::vector<AppliedWallpaper>{AppliedWallpaper{
        whole, photo_id, *original, *original, 1.0, 1.0, 1.0, 1.0, false, false, FitMode::Fit}};
  }
  // The first photo that gets set returns from inside the loop, so this is reached only when none
  // could be.
  return std::unexpected(CommandError(kWallpaperResolveFailed));
}

// The new primary photo into the state and the stored settings (a failed store
// is logged: the desktop shows the wallpapers already), each wallpaper logged.
Result<void, CommandError> record_applied_wallpapers(AppContext& app, const SavedSelectionJob& job,
                                                     const std::vector<AppliedWallpaper>& applied) {
  const auto log = [&](std::string_view line) { append_wallpaper_log(app, line); };
  std::optional<std::string> primary;
  // The list is in monitor order, so the last monitor that got an image names the primary photo:
  // with A on the first and B on the second, B is stored. An empty list stores no id.
  if (!applied.empty()) primary = applied.back().photo_id;
  DesktopSettings settings;
  // Held to the end of the function, so the change in memory and its save to the database form one
  // step for everyone who takes this mutex. Without it, two writers could save in the opposite
  // order to their changes and leave older settings stored. It is taken before the state lock, an
  // order to keep wherever both are needed.
  const std::lock_guard writes(*app.state.settings_writes);
  {
    // The state lock lasts only for this block. The settings are copied out under it, so the
    // slower database write below does not keep readers of the state waiting.
    auto state = app.state.bootstrap->lock();
    if (!state)
      return std::unexpected(CommandError::plain(std::string(kWallpaperStateUpdateFailed)));
    (*state)->last_wallpaper_photo_id = primary;
    // The id is kept twice, in the state itself and in its settings; only the settings copy goes
    // to the database below.
    change_settings(**state).last_wallpaper_photo_id = primary;
    (*state)->wallpaper_failure.reset();
    settings = (*state)->settings;
  }
  if (auto saved = save_desktop_settings(app.database, job.dirs, job.user_id, settings); !saved) {
    log(fmt::format("wallpaper_settings_persist_failed source={} primary_photo_id={} error={}",
                    job.run.source, primary.value_or(""), saved.error()));
  }
  for (const auto& image : applied) {
    log(fmt::format(
        "wallpaper_applied source={} monitor={} display_name={} resolution={}x{} "
        "photo_id={} mode={} score={:.4f} aspect_score={:.4f} resolution_score={:.4f} "
        "orientation_score={:.4f} reused={} fallback={} rendered_path={}",
        job.run.source, image.monitor.device_path, image.monitor.display_name, image.monitor.width,
        image.monitor.height, image.photo_id, fit_mode_name(image.fit_mode), image.score,
        image.aspect_score, image.resolution_score, image.orientation_score,
        image.is_reused ? "true" : "false", image.weak_match ? "true" : "false",
        utf8_lossy(image.rendered_path.native())));
  }
  return {};
}

// The job's inputs beside the candidates: the user's photo list must load and
// the installation's device id be had before anything changes.
Result<SavedSelectionJob, CommandError> load_saved_selection(
    AppContext& app, const AppDataDirs& dirs, std::string_view user_id, HttpClient& client,
    const DesktopSettings& settings, SavedSelectionRun run) {
  // The page that loads is thrown away; only success counts here. A failure gets its own code,
  // while a failure of the candidate query below is passed on through plain_failure_of.
  if (!fetch_photo_page(app.database, dirs, user_id, 0, kAllPhotosLimit, std::nullopt)) {
    return std::unexpected(CommandError(kWallpaperPhotosLoadFailed));
  }
  std::string device_id = TRY(wallpaper_device_id(app, dirs));
  auto candidates = fetch_all_selected_photos(app.database, dirs, user_id);
  if (!candidates) return plain_failure_of(candidates);
  std::vector<std::string> ids;
  for (const auto& photo : *candidates) ids.push_back(photo.photo_id);
  // Logged ahead of the empty check, so a run that ends for want of photos still leaves a line
  // with candidate_count=0.
  append_wallpaper_log(app, fmt::format("wallpaper_selection_db_all candidate_count={} "
                                        "candidate_ids={}",
                                        candidates->size(), fmt::join(ids, ",")));
  if (candidates->empty()) return std::unexpected(CommandError(kWallpaperNoSavedSelected));
  // The job refers to `dirs` and `client` and only views `user_id`, so the caller must keep all
  // three alive for as long as it uses the job. The device id, the candidates and the group ids
  // belong to the job itself.
  return SavedSelectionJob{dirs,
                           user_id,
                           client,
                           std::move(device_id),
                           std::move(*candidates),
                           settings.enabled_group_ids,
                           run};
}

}  // namespace

// Whatever stops app_data_dirs, the caller sees the single code kAppDataInitFailed.
Result<AppDataDirs, CommandError> wallpaper_data_dirs(AppContext& app) {
  auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return std::unexpected(CommandError(kAppDataInitFailed));
  return std::move(*dirs);
}

Result<WallpaperUser, CommandError> signed_in_wallpaper_user(AppContext& app) {
  // The user is looked up in this same snapshot and both are returned together, so the settings a
  // run reads belong to the state its user was found in.
  BootstrapPayload snapshot = read_state_snapshot(*app.state.bootstrap);
  auto user_id = signed_in_user_id(snapshot, app.credentials);
  if (!user_id) return std::unexpected(CommandError(kWallpaperUserNotSignedIn));
  return WallpaperUser{std::move(snapshot), std::move(*user_id)};
}

// As with the folders, the cause of a failure is replaced by one code.
Result<std::string, CommandError> wallpaper_device_id(AppContext& app, const AppDataDirs& dirs) {
  auto device_id = get_or_create_local_device_id(app.database, dirs.db);
  if (!device_id) return std::unexpected(CommandError(kWallpaperDeviceIdFailed));
  return std::move(*device_id);
}

Result<void, CommandError> apply_wallpapers(AppContext& app, const SavedSelectionJob& job,
                                            std::vector<std::string>& skipped) {
  const auto log = [&](std::string_view line) { append_wallpaper_log(app, line); };
  const auto& candidates = job.candidates;
  emit_wallpaper_progress(app, "prepare", 1, "Preparing wallpaper candidates",
                          fmt::format("Checking {} candidate photos from {} enabled groups.",
                                      candidates.size(), job.enabled_group_ids.size()));
  log(
      fmt::format("wallpaper_stage=resolve_start source={} candidate_count={} forced_photo_id= "
                  "enabled_group_count={}",
                  job.run.source, candidates.size(), job.enabled_group_ids.size()));
  // Loaded before any photo is resolved, so a failed inventory ends the run without a download. An
  // inventory that loads but is empty is no failure: it leads to the single-display path below.
  auto monitors = load_monitor_inventory(app);
  if (!monitors) {
    log(fmt::format("wallpaper_stage=monitor_inventory_failed source={} error={}", job.run.source,
                    command_error_to_json(monitors.error())));
    return std::unexpected(CommandError(kMonitorLoadFailed));
  }
  // Photos that cannot be used are left out and noted in `skipped`, and the run goes on with the
  // rest: 5 candidates of which 2 fail still give 3 assets. Only an empty result ends it.
  const auto assets =
      resolve_wallpaper_assets(app, job.dirs, job.user_id, job.client, candidates, skipped);
  if (assets.empty()) return std::unexpected(CommandError(kWallpaperResolveFailed));
  emit_wallpaper_progress(app, "resolve", 2, "Resolving original photos",
                          fmt::format("Resolved {} usable photo assets.", assets.size()));
  log(
      fmt::format("wallpaper_stage=resolve_completed source={} monitor_count={} "
                  "resolved_asset_count={} minimum_assets={}",
                  job.run.source, monitors->size(), assets.size(), candidates.size()));

  Result<std::vector<AppliedWallpaper>, CommandError> applied;
  if (!monitors->empty()) {
    log(
        fmt::format("wallpaper_stage=multi_monitor_plan_start source={} monitor_count={} "
                    "device_id={}",
                    job.run.source, monitors->size(), job.device_id));
    applied = plan_and_render_wallpapers(
        WallpaperPlanInput{app, job.dirs, job.user_id, job.client, job.device_id, *monitors,
                           job.enabled_group_ids, candidates, assets, skipped, job.run.rotation},
        WallpaperRenderTools{.background = magick_background_tool(app.env, log)});
  } else {
    log(fmt::format("wallpaper_stage=single_monitor_fallback source={}", job.run.source));
    applied = single_display_fallback(app, job.dirs, job.user_id, job.client, assets, skipped);
  }
  // A failed run returns before the recording step, so the stored primary photo stays as it was
  // and neither the finalize nor the completed progress is sent.
  if (!applied) return failure_of(applied);
  if (auto recorded = record_applied_wallpapers(app, job, *applied); !recorded) return recorded;
  emit_wallpaper_progress(app, "finalize", 6, "Saving wallpaper state",
                          "Saving the final wallpaper result.");
  emit_wallpaper_progress(app, "completed", 6, "Wallpaper applied", std::nullopt);
  // Sent after the recording, because the payload is read afresh from the state and has to carry
  // the new primary photo.
  app.shell.emit_event("bootstrap_updated",
                       bootstrap_json(read_state_snapshot(*app.state.bootstrap)));
  return {};
}

Result<std::vector<std::string>, CommandError> apply_saved_selection(AppContext& app,
                                                                     SavedSelectionRun run) {
  // The tick takes the same steps, less the download client and the photo list between them.
  const AppDataDirs dirs = TRY(wallpaper_data_dirs(app));
  auto client = HttpClient::create(app.object_store.download_options(kWallpaperDownloadTimeout));
  if (!client) {
    return std::unexpected(
        CommandError(kWallpaperDownloadClientFailed).with_param("error", client.error()));
  }
  const WallpaperUser user = TRY(signed_in_wallpaper_user(app));
  const BootstrapPayload& snapshot = user.snapshot;
  // The groups and the lock screen switch come from the snapshot taken at the start, so a change
  // to either setting during the run does not alter what this code passes on.
  auto job = TRY(load_saved_selection(app, dirs, user.user_id, *client, snapshot.settings, run));
  std::vector<std::string> skipped;
  // A failure returns here, so the lock screen follows only wallpapers that were applied and
  // recorded. `skipped` is dropped with it, as the result carries either the list or the error.
  TRY(apply_wallpapers(app, job, skipped));
  sync_lockscreen_after_wallpaper(app, dirs, snapshot.settings.lockscreen_enabled);
  return skipped;
}

Result<WallpaperResult, CommandError> set_wallpaper(AppContext& app,
                                                    std::optional<std::string> photo_id) {
  const auto log = [&](std::string_view line) { append_wallpaper_log(app, line); };
  const std::string photo_text = photo_id.value_or("");
  log("wallpaper_immediate=stop_periodic_start");
  // Stopped before the job lock is requested, so the schedule is already halted while this command
  // waits for its turn.
  app.wallpaper_schedule.stop(app);
  log("wallpaper_immediate=stop_periodic_completed");
  // In English like every other event of the job; the page has shown its own
  // first line, the same words in its language, since the click.
  emit_wallpaper_progress(app, "prepare", 0, "Preparing wallpaper",
                          "Checking selected photos and monitor info.");
  log("wallpaper_job=started source=command photo_id=" + photo_text);
  // Declared outside the locked block so that the lock is released before the schedule is
  // restarted, while the outcome is still there to be logged and returned.
  Result<std::vector<std::string>, CommandError> outcome;
  {
    // A running timed tick finishes first.
    auto job_lock = app.state.wallpaper_job_lock->lock();
    if (!job_lock) return std::unexpected(CommandError(kWallpaperJobLockFailed));
    log("wallpaper_immediate=job_started");
    outcome = apply_saved_selection(app);
  }
  if (!outcome) {
    log("wallpaper_immediate=job_failed error=" + text(outcome.error()));
  } else {
    log("wallpaper_job=completed source=command photo_id=" + photo_text);
    log("wallpaper_immediate=job_completed");
  }
  // A failed job comes this way too: its error is returned only after the restart, so one bad run
  // does not end the rotation.
  log("wallpaper_immediate=restart_periodic_start");
  app.wallpaper_schedule.restart(app);
  log("wallpaper_immediate=restart_periodic_completed");
  if (!outcome) return failure_of(outcome);
  // The state is read again here, after the job, so the page gets the primary photo just recorded.
  return WallpaperResult{read_state_snapshot(*app.state.bootstrap), std::move(*outcome)};
}

}  // namespace tovanel
