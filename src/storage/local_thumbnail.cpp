/*
 * Makes the small picture of a photo from its full-size file on disk. One function works out where
 * the picture belongs, one decodes and writes it, and the last runs both in that order and returns
 * the path. The first two say why they failed; the last drops the reason and returns none.
 */
#include "storage/local_thumbnail.hpp"

#include <system_error>

#include "common/failure_of.hpp"
#include "common/pending_file.hpp"
#include "common/result.hpp"
#include "common/utf8_text.hpp"
#include "imaging/jfif_encoder.hpp"
#include "imaging/thumbnail_image.hpp"

namespace tovanel {

namespace fs = std::filesystem;

Result<fs::path, std::string> thumbnail_file_path(const AppDataDirs& dirs, std::string_view user_id,
                                                  std::string_view group_id,
                                                  std::string_view photo_id) {
  auto group = TRY(user_data_dirs(dirs, user_id, group_id));
  return group / "thumbnails" / (sanitize_file_name(photo_id) + ".jpg");
}

Result<void, std::string> write_thumbnail_file(const fs::path& source, const fs::path& target) {
  // Decoding comes before any writing, so a source that cannot be read leaves no new folder or
  // temporary file behind.
  auto pixels = thumbnail_from_file(source);
  if (!pixels) {
    return std::unexpected(pixels.error().message +
                           (pixels.error().cause ? ": " + *pixels.error().cause : ""));
  }
  const fs::path folder = target.parent_path();
  std::error_code error;
  // thumbnail_file_path only names this last folder. Finding it already there is no error, so
  // later photos of the same group pass too.
  fs::create_directories(folder, error);
  if (error) return std::unexpected(utf8_lossy(folder.native()) + ": " + error.message());
  auto pending = TRY(PendingFile::create(folder, target.filename().native(), 0600));
  TRY(write_jfif_jpeg(*pixels, kThumbnailQuality, pending.fd()));
  return pending.commit(target);
}

std::optional<std::string> make_local_thumbnail(const AppDataDirs& dirs, std::string_view user_id,
                                                std::string_view group_id,
                                                std::string_view photo_id, const fs::path& source) {
  auto target = thumbnail_file_path(dirs, user_id, group_id, photo_id);
  if (!target) return std::nullopt;
  if (!write_thumbnail_file(source, *target)) return std::nullopt;
  return utf8_lossy(target->native());
}

}  // namespace tovanel
