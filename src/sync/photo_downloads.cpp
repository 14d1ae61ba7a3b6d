#include "sync/photo_downloads.hpp"

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "common/utf8_text.hpp"
#include "storage/db/photo_writes.hpp"
#include "storage/object_store/object_store.hpp"
#include "sync/sync_log.hpp"
#include "sync/sync_progress.hpp"

namespace tovanel {

namespace {

using Steady = std::chrono::steady_clock;

std::string elapsed_ms(Steady::time_point since) {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - since).count());
}

const char* yes_no(bool value) {
  return value ? "true" : "false";
}

std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

CommandError step_message(const char* code, std::size_t i, std::size_t n) {
  return CommandError(code)
      .with_param_u64("current", static_cast<std::uint64_t>(i) + 1)
      .with_param_u32("total", static_cast<std::uint32_t>(n));
}

// One of a photo's two cached files, with where it is fetched from.
struct PhotoAsset {
  const char* name;    // "thumbnail" or "original", as the log names it
  const char* folder;  // its cache folder
  const std::optional<std::string>& object_key;
  const std::optional<std::string>& remote_url;
};

// Logs the attempt and fetches `asset` of `photo` into its cache folder.
std::expected<DownloadedObject, std::string> fetch_asset(
    AppContext& app, const ObjectStoreConfig& config, HttpClient& client, const AppDataDirs& dirs,
    std::string_view user_id, const PhotoItem& photo, const PhotoAsset& asset) {
  append_sync_log(dirs,
                  "photo_id=" + photo.photo_id + " asset=" + asset.name +
                      " status=attempt object_key_present=" + yes_no(asset.object_key.has_value()) +
                      " remote_url_present=" + yes_no(asset.remote_url.has_value()),
                  app.clock);
  return download_storage_object(config, client,
                                 ObjectDownloadRequest{.dirs = dirs,
                                                       .user_id = user_id,
                                                       .group_id = photo.group_id,
                                                       .folder_name = asset.folder,
                                                       .file_stem = photo.photo_id,
                                                       .object_key = view_of(asset.object_key),
                                                       .remote_url = view_of(asset.remote_url)},
                                 app.clock);
}

}  // namespace

void download_missing_thumbnails(AppContext& app, const AppDataDirs& dirs, HttpClient& client,
                                 std::string_view user_id, std::vector<PhotoItem>& photos) {
  const auto log = [&](const std::string& message) { append_sync_log(dirs, message, app.clock); };
  const auto& config = app.object_store.get();
  const std::size_t n = photos.size();
  for (std::size_t i = 0; i < n; ++i) {
    PhotoItem& photo = photos[i];
    emit_sync_step(app, "thumbnails", static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(n),
                   step_message("SYNC_DOWNLOADING_THUMB", i, n));
    if (photo.local_thumbnail_path) continue;
    if (!config) {
      log("photo_id=" + photo.photo_id + " asset=thumbnail status=wasabi_config_missing");
      continue;
    }
    auto downloaded = fetch_asset(
        app, *config, client, dirs, user_id, photo,
        {"thumbnail", "thumbnails", photo.thumbnail_object_key, photo.thumbnail_remote_url});
    if (!downloaded) {
      log("photo_id=" + photo.photo_id + " thumbnail_download_failed error=" + downloaded.error());
      continue;
    }
    photo.local_thumbnail_path = utf8_lossy(downloaded->local_path.native());
    photo.download_state = "thumbnail";
    (void)update_photo_local_paths(app.database, dirs, photo.photo_id, photo.local_thumbnail_path,
                                   photo.local_original_path, "thumbnail");
  }
  std::size_t with_thumbnail = 0;
  for (const PhotoItem& photo : photos) with_thumbnail += photo.local_thumbnail_path ? 1 : 0;
  log("thumbnail_sync_result downloaded=" + std::to_string(with_thumbnail) +
      " total=" + std::to_string(n));
}

void download_missing_originals(AppContext& app, const AppDataDirs& dirs, HttpClient& client,
                                std::string_view user_id, std::vector<PhotoItem>& photos) {
  const auto log = [&](const std::string& message) { append_sync_log(dirs, message, app.clock); };
  const auto& config = app.object_store.get();
  const auto pass_started = Steady::now();
  const std::size_t n = photos.size();
  for (std::size_t i = 0; i < n; ++i) {
    PhotoItem& photo = photos[i];
    const std::string at = "TIMING photo_id=" + photo.photo_id + " idx=" + std::to_string(i);
    emit_sync_step(app, "originals", static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(n),
                   step_message("SYNC_DOWNLOADING_ORIGINAL", i, n));
    if (photo.local_original_path) {
      log(at + " original=skip_exists");
      continue;
    }
    if (!config) {
      log("photo_id=" + photo.photo_id + " asset=original status=wasabi_config_missing");
      continue;
    }
    const auto download_started = Steady::now();
    auto downloaded = fetch_asset(
        app, *config, client, dirs, user_id, photo,
        {"original", "originals", photo.original_object_key, photo.original_remote_url});
    if (!downloaded) {
      log(at + " download_ms=" + elapsed_ms(download_started) +
          " original_download_failed error=" + downloaded.error());
      continue;
    }
    photo.local_original_path = utf8_lossy(downloaded->local_path.native());
    photo.download_state = "original";
    log(at + " download_ms=" + elapsed_ms(download_started) +
        " local_original_path=" + *photo.local_original_path);
    const auto update_started = Steady::now();
    (void)update_photo_local_paths(app.database, dirs, photo.photo_id, photo.local_thumbnail_path,
                                   photo.local_original_path, "original");
    log(at + " update_db_ms=" + elapsed_ms(update_started));
  }
  std::size_t with_original = 0;
  for (const PhotoItem& photo : photos) with_original += photo.local_original_path ? 1 : 0;
  log("original_download_result downloaded=" + std::to_string(with_original) +
      " total=" + std::to_string(n));
  log("TIMING download_originals_total elapsed_ms=" + elapsed_ms(pass_started));
}

}  // namespace tovanel
