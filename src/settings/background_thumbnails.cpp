#include "settings/background_thumbnails.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "common/local_path_text.hpp"
#include "core/thumbnail_events.hpp"
#include "imaging/image_decoding.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/photo_writes.hpp"
#include "storage/db/wallpaper_records.hpp"
#include "storage/local_thumbnail.hpp"
#include "sync/sync_log.hpp"

namespace tovanel {

namespace {

namespace fs = std::filesystem;

// Whether the file a stored path text names is there.
bool exists_on_disk(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::status(native_local_path(path), error)) && !error;
}

bool is_heif_name(const std::string& path) {
  const auto extension = image_file_extension(path);
  return extension == "heic" || extension == "heif";
}

// Whether the photo's thumbnail can be shown as it is.
bool thumbnail_usable(const PhotoItem& photo) {
  if (!photo.local_thumbnail_path) return false;
  const std::string& thumbnail = *photo.local_thumbnail_path;
  if (photo.local_original_path) {
    // A thumbnail that is the full-size file itself is no thumbnail.
    return exists_on_disk(thumbnail) && !same_local_path(thumbnail, *photo.local_original_path);
  }
  // The pages cannot show HEIC, and there is no original to make one from.
  return exists_on_disk(thumbnail) && !is_heif_name(thumbnail);
}

}  // namespace

std::vector<ThumbnailJob> collect_thumbnail_jobs(PhotoPage& page) {
  std::vector<ThumbnailJob> jobs;
  std::vector<PhotoItem> kept;
  kept.reserve(page.photos.size());
  std::uint32_t removed = 0;
  for (PhotoItem& photo : page.photos) {
    if (thumbnail_usable(photo)) {
      kept.push_back(std::move(photo));
      continue;
    }
    if (photo.local_original_path && exists_on_disk(*photo.local_original_path)) {
      jobs.push_back({photo.photo_id, photo.group_id, *photo.local_original_path});
      photo.local_thumbnail_path.reset();
      kept.push_back(std::move(photo));
      continue;
    }
    ++removed;
  }
  page.photos = std::move(kept);
  page.total_count = page.total_count > removed ? page.total_count - removed : 0;
  return jobs;
}

void spawn_thumbnail_jobs(AppContext app, std::string user_id, std::vector<ThumbnailJob> jobs) {
  if (jobs.empty()) return;
  // Nobody joins the task: it ends by itself after its last job.
  (void)app.pool.submit([app, user_id = std::move(user_id), jobs = std::move(jobs)]() mutable {
    generate_local_thumbnails(app, user_id, jobs);
  });
}

void generate_local_thumbnails(AppContext& app, const std::string& user_id,
                               const std::vector<ThumbnailJob>& jobs) {
  const auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return;
  for (const ThumbnailJob& job : jobs) {
    if (!exists_on_disk(job.original_path)) continue;
    // Loads that overlap may make the same thumbnail at once; each writes a
    // whole file under its own temporary name and renames it into place.
    const auto made = make_local_thumbnail(*dirs, user_id, job.group_id, job.photo_id,
                                           native_local_path(job.original_path));
    if (!made) continue;
    // The file is shown all the same; a row left unchanged only makes it again next load.
    if (auto updated = update_photo_local_paths(app.database, *dirs, job.photo_id, *made,
                                                std::nullopt, "downloaded");
        !updated) {
      log_thumbnail_row_not_updated(*dirs, job.photo_id, updated.error(), app.clock);
    }
    emit_thumbnail_ready(app, job.photo_id, job.group_id, *made);
  }
}

}  // namespace tovanel
