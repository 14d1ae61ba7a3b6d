/*
 * Makes thumbnails from full-size files on disk, one photo after another on the calling thread.
 * Two existence checks come before the costly image work, and the row is updated only once the
 * file is written. The list is const, so a new path reaches the database row but not the PhotoItem
 * the caller holds.
 */
#include "sync/missing_thumbnails.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "common/local_path_text.hpp"
#include "common/utf8_text.hpp"
#include "storage/db/photo_writes.hpp"
#include "storage/local_thumbnail.hpp"
#include "sync/sync_log.hpp"

namespace tovanel {

namespace {

namespace fs = std::filesystem;

// Whether the file a stored path text names is there.
bool exists_on_disk(const std::optional<std::string>& path) {
  // An error while looking counts as "not there". An unreadable thumbnail is therefore made again,
  // while an unreadable original means the photo is skipped.
  if (!path) return false;
  std::error_code error;
  return fs::exists(fs::status(native_local_path(*path), error)) && !error;
}

}  // namespace

void generate_missing_thumbnails(Database& database, const AppDataDirs& dirs,
                                 std::string_view user_id, const std::vector<PhotoItem>& photos,
                                 const Clock& clock) {
  for (const PhotoItem& photo : photos) {
    if (exists_on_disk(photo.local_thumbnail_path)) continue;
    if (!exists_on_disk(photo.local_original_path)) continue;
    auto target = thumbnail_file_path(dirs, user_id, photo.group_id, photo.photo_id);
    if (!target) continue;
    // The clock runs until after the row update, so elapsed_ms covers both the image work and the
    // database.
    const auto started = std::chrono::steady_clock::now();
    const std::string prefix = "thumbnail_gen photo_id=" + photo.photo_id;
    if (!write_thumbnail_file(native_local_path(*photo.local_original_path), *target)) {
      append_sync_log(dirs, prefix + " status=failed", clock);
      continue;
    }
    // The file is made; a row left unchanged only means it is made again next run.
    if (auto updated =
            update_photo_local_paths(database, dirs, photo.photo_id, utf8_lossy(target->native()),
                                     photo.local_original_path, photo.download_state);
        !updated) {
      // The "status=ok" line still follows, since it speaks of the file and not of the row.
      log_thumbnail_row_not_updated(dirs, photo.photo_id, updated.error(), clock);
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    append_sync_log(dirs, prefix + " status=ok elapsed_ms=" + std::to_string(elapsed.count()),
                    clock);
  }
}

}  // namespace tovanel
