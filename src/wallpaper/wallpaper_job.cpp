#include "wallpaper/wallpaper_job.hpp"

#include <sys/stat.h>

#include <cstdio>

#include <fmt/format.h>

#include "common/command_error.hpp"
#include "common/utf8_text.hpp"
#include "storage/db/photo_rows.hpp"
#include "storage/db/user_records.hpp"
#include "wallpaper/lock_screen_sync.hpp"
#include "wallpaper/magick_background.hpp"
#include "wallpaper/monitor_inventory.hpp"
#include "wallpaper/state_snapshot.hpp"
#include "wallpaper/wallpaper_log.hpp"
#include "wallpaper/wallpaper_originals.hpp"
#include "wallpaper/wallpaper_user.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSource = "manual";

std::string error_json(const char* code) {
  return command_error_to_json(CommandError(code));
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

void error_line(const std::string& line) {
  std::fputs((line + "\n").c_str(), stderr);
}

// No monitor reported: one photo over the whole desktop, the first whose
// original can be had and set.
std::expected<std::vector<AppliedWallpaper>, std::string> single_display_fallback(
    AppContext& app, const AppDataDirs& dirs, std::string_view user_id, HttpClient& client,
    const std::vector<ResolvedPhotoAsset>& assets, std::vector<std::string>& skipped) {
  for (const auto& asset : assets) {
    const std::string& photo_id = asset.photo.photo_id;
    auto original = download_wallpaper_original(app, client, dirs, user_id, asset.photo);
    if (!original) {
      error_line(fmt::format("[wallpaper] single-monitor original failed: {} ({})", photo_id,
                             original.error()));
      add_skipped_image(skipped, skipped_image_label(asset.photo));
      continue;
    }
    std::string failure;
    struct stat info {};
    if (::stat(original->c_str(), &info) != 0) {
      failure = command_error_to_json(
          CommandError(kWallpaperFileNotExists).with_param("path", utf8_lossy(original->native())));
    } else if (auto set = app.desktop.set_wallpaper_all_monitors(*original); !set) {
      failure = set.error().message;
    }
    if (!failure.empty()) {
      error_line(fmt::format("[wallpaper] single-monitor set failed: {} ({})", photo_id, failure));
      add_skipped_image(skipped, skipped_image_label(asset.photo));
      continue;
    }
    MonitorSummary whole;
    whole.device_path = "single-display";
    whole.display_name = "Single Display";
    whole.orientation = asset.analysis.orientation.value_or("unknown");
    whole.logical_index = 1;
    whole.native_index = 0;
    whole.width = asset.analysis.width.value_or(0);
    whole.height = asset.analysis.height.value_or(0);
    whole.is_primary = true;
    return std::vector<AppliedWallpaper>{AppliedWallpaper{
        whole, photo_id, *original, *original, 1.0, 1.0, 1.0, 1.0, false, false, FitMode::Fit}};
  }
  return std::unexpected(error_json(kWallpaperResolveFailed));
}

}  // namespace

std::expected<void, std::string> set_wallpaper_job(
    AppContext& app, const AppDataDirs& dirs, std::string_view user_id, HttpClient& client,
    const std::vector<PhotoItem>& candidates, const std::vector<std::string>& enabled_group_ids,
    std::vector<std::string>& skipped) {
  const auto log = [&](std::string_view line) { append_wallpaper_log(app, line); };
  emit_wallpaper_progress(app, "prepare", 1, "Preparing wallpaper candidates",
                          fmt::format("Checking {} candidate photos from {} enabled groups.",
                                      candidates.size(), enabled_group_ids.size()));
  log(
      fmt::format("wallpaper_stage=resolve_start source={} candidate_count={} forced_photo_id= "
                  "enabled_group_count={}",
                  kSource, candidates.size(), enabled_group_ids.size()));
  auto device_id = get_or_create_local_device_id(app.database, dirs.db);
  if (!device_id) return std::unexpected(device_id.error());
  auto monitors = load_monitor_inventory(app);
  if (!monitors) {
    log(fmt::format("wallpaper_stage=monitor_inventory_failed source={} error={}", kSource,
                    monitors.error()));
    return std::unexpected(error_json(kMonitorLoadFailed));
  }
  const auto assets = resolve_wallpaper_assets(app, dirs, user_id, client, candidates, skipped);
  if (assets.empty()) return std::unexpected(error_json(kWallpaperResolveFailed));
  emit_wallpaper_progress(app, "resolve", 2, "Resolving original photos",
                          fmt::format("Resolved {} usable photo assets.", assets.size()));
  log(
      fmt::format("wallpaper_stage=resolve_completed source={} monitor_count={} "
                  "resolved_asset_count={} minimum_assets={}",
                  kSource, monitors->size(), assets.size(), candidates.size()));

  std::expected<std::vector<AppliedWallpaper>, std::string> applied;
  if (!monitors->empty()) {
    log(
        fmt::format("wallpaper_stage=multi_monitor_plan_start source={} monitor_count={} "
                    "device_id={}",
                    kSource, monitors->size(), *device_id));
    applied = plan_and_render_wallpapers(
        WallpaperPlanInput{app, dirs, user_id, client, *device_id, *monitors, enabled_group_ids,
                           candidates, assets, skipped},
        WallpaperRenderTools{.background = magick_background_tool(app.env)});
  } else {
    log(fmt::format("wallpaper_stage=single_monitor_fallback source={}", kSource));
    applied = single_display_fallback(app, dirs, user_id, client, assets, skipped);
  }
  if (!applied) return std::unexpected(applied.error());

  std::optional<std::string> primary;
  if (!applied->empty()) primary = applied->back().photo_id;
  DesktopSettings settings;
  {
    auto state = app.state.bootstrap->lock();
    if (!state) return std::unexpected(std::string(kWallpaperStateUpdateFailed));
    (*state)->last_wallpaper_photo_id = primary;
    (*state)->settings.last_wallpaper_photo_id = primary;
    settings = (*state)->settings;
  }
  if (auto saved = save_desktop_settings(app.database, dirs, user_id, settings); !saved) {
    log(fmt::format("wallpaper_settings_persist_failed source={} primary_photo_id={} error={}",
                    kSource, primary.value_or(""), saved.error()));
  }
  for (const auto& image : *applied) {
    log(fmt::format(
        "wallpaper_applied source={} monitor={} display_name={} resolution={}x{} "
        "photo_id={} mode={} score={:.4f} aspect_score={:.4f} resolution_score={:.4f} "
        "orientation_score={:.4f} reused={} fallback={} rendered_path={}",
        kSource, image.monitor.device_path, image.monitor.display_name, image.monitor.width,
        image.monitor.height, image.photo_id, fit_mode_name(image.fit_mode), image.score,
        image.aspect_score, image.resolution_score, image.orientation_score,
        image.is_reused ? "true" : "false", image.weak_match ? "true" : "false",
        utf8_lossy(image.rendered_path.native())));
  }
  emit_wallpaper_progress(app, "finalize", 6, "Saving wallpaper state",
                          "Saving the final wallpaper result.");
  emit_wallpaper_progress(app, "completed", 6, "Wallpaper applied", std::nullopt);
  app.shell.emit_event("bootstrap_updated",
                       bootstrap_json(read_state_snapshot(*app.state.bootstrap)));
  return {};
}

std::expected<std::vector<std::string>, std::string> select_wallpaper_candidates(
    AppContext& app, std::optional<std::string> /*photo_id*/) {
  const auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return std::unexpected(error_json(kAppDataInitFailed));
  // One client for the whole job, so its downloads share connections.
  auto client = HttpClient::create({.total_timeout = kWallpaperDownloadTimeout,
                                    .ca_file = app.object_store.ca_file(),
                                    .plain_http = app.object_store.downloads_plain_http()});
  if (!client) {
    return std::unexpected(command_error_to_json(
        CommandError(kWallpaperDownloadClientFailed).with_param("error", client.error())));
  }
  const BootstrapPayload snapshot = read_state_snapshot(*app.state.bootstrap);
  const auto user_id = wallpaper_user_id(snapshot, app.credentials);
  if (!user_id) return std::unexpected(error_json(kWallpaperUserNotSignedIn));
  if (!fetch_photo_page(app.database, *dirs, *user_id, 0, kAllPhotosLimit, std::nullopt)) {
    return std::unexpected(error_json(kWallpaperPhotosLoadFailed));
  }
  if (!get_or_create_local_device_id(app.database, dirs->db)) {
    return std::unexpected(error_json(kWallpaperDeviceIdFailed));
  }
  auto candidates = fetch_all_selected_photos(app.database, *dirs, *user_id);
  if (!candidates) return std::unexpected(candidates.error());
  std::vector<std::string> ids;
  for (const auto& photo : *candidates) ids.push_back(photo.photo_id);
  append_wallpaper_log(app, fmt::format("wallpaper_selection_db_all candidate_count={} "
                                        "candidate_ids={}",
                                        candidates->size(), joined(ids, ",")));
  if (candidates->empty()) return std::unexpected(error_json(kWallpaperNoSavedSelected));
  std::vector<std::string> skipped;
  if (auto done = set_wallpaper_job(app, *dirs, *user_id, *client, *candidates,
                                    snapshot.settings.enabled_group_ids, skipped);
      !done) {
    return std::unexpected(done.error());
  }
  sync_lockscreen_after_wallpaper(app, *dirs, snapshot.settings.lockscreen_enabled);
  return skipped;
}

std::expected<WallpaperResult, std::string> run_immediate_wallpaper_job(
    AppContext& app, std::optional<std::string> photo_id) {
  const auto log = [&](std::string_view line) { append_wallpaper_log(app, line); };
  const std::string photo_text = photo_id.value_or("");
  log("wallpaper_immediate=stop_periodic_start");
  app.wallpaper_schedule.stop(app);
  log("wallpaper_immediate=stop_periodic_completed");
  emit_wallpaper_progress(app, "prepare", 0, "바탕화면 준비 중",
                          "선택 사진과 모니터 정보를 확인하는 중입니다.");
  log("wallpaper_job=started source=command photo_id=" + photo_text);
  std::expected<std::vector<std::string>, std::string> outcome;
  {
    // A running timed tick finishes first.
    auto job_lock = app.state.wallpaper_job_lock->lock();
    if (!job_lock) return std::unexpected(error_json(kWallpaperJobLockFailed));
    log("wallpaper_immediate=job_started");
    outcome = select_wallpaper_candidates(app, photo_id);
  }
  if (!outcome) {
    log("wallpaper_immediate=job_failed error=" + outcome.error());
  } else {
    log("wallpaper_job=completed source=command photo_id=" + photo_text);
    log("wallpaper_immediate=job_completed");
  }
  log("wallpaper_immediate=restart_periodic_start");
  app.wallpaper_schedule.restart(app);
  log("wallpaper_immediate=restart_periodic_completed");
  if (!outcome) return std::unexpected(outcome.error());
  return WallpaperResult{read_state_snapshot(*app.state.bootstrap), std::move(*outcome)};
}

std::expected<WallpaperResult, std::string> set_wallpaper(AppContext& app,
                                                          std::optional<std::string> photo_id) {
  return run_immediate_wallpaper_job(app, std::move(photo_id));
}

}  // namespace tovanel
