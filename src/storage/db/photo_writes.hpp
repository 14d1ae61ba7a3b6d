#pragma once
// Writes of photo rows (the synchronised list, local files and download states)
// and the replacement of a group's selection.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "model/payload.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/connection.hpp"
#include "storage/db/database.hpp"

namespace tovanel {

// Inserts new photos and refreshes known ones in one transaction: local paths,
// caption and upload time survive when the record has none; remote addresses
// and keys are replaced; a deleted row becomes live again. All or nothing.
Result<void, std::string> upsert_photos(Database& database, const AppDataDirs& dirs,
                                        const std::vector<PhotoItem>& photos);

// An absent path keeps the stored one; the download state is always written.
Result<void, std::string> update_photo_local_paths(
    Database& database, const AppDataDirs& dirs, std::string_view photo_id,
    const std::optional<std::string>& local_thumbnail_path,
    const std::optional<std::string>& local_original_path, std::string_view download_state);

// One row's update_photo_local_paths, kept for a batch.
struct PhotoPathUpdate {
  std::string photo_id;
  std::optional<std::string> local_thumbnail_path;
  std::optional<std::string> local_original_path;
  std::string download_state;
  friend bool operator==(const PhotoPathUpdate&, const PhotoPathUpdate&) = default;
};

// Path updates for a run of many photos: one connection for all of them and
// one transaction per batch, each row as update_photo_local_paths writes it.
class PhotoPathWriter {
 public:
  static Result<PhotoPathWriter, std::string> open(Database& database, const AppDataDirs& dirs);
  // All rows or none.
  Result<void, std::string> write(const std::vector<PhotoPathUpdate>& rows);

 private:
  PhotoPathWriter(DbConnection connection, DbStatement statement)
      : connection_(std::move(connection)), statement_(std::move(statement)) {}
  DbConnection connection_;
  DbStatement statement_;
};

// Forgets every original path that lies in the rendered-wallpaper folder, in
// the database (only while the row still holds that path) and in `photos`.
// A database failure still clears the records; the first one is returned.
Result<void, std::string> clear_photo_original_path(Database& database, const AppDataDirs& dirs,
                                                    std::vector<PhotoItem>& photos);

inline constexpr std::string_view kSelectionShrinkBlocked =
    "blocked selected photo shrink without explicit removal: previous_count=";

// Replaces the group's selection with `photo_ids` (positions from 1) in one
// transaction. A selection of two or more photos is not made smaller unless
// `allow_shrink` says the removal was asked for.
Result<void, std::string> replace_group_selected_photos(Database& database, const AppDataDirs& dirs,
                                                        std::string_view user_id,
                                                        std::string_view group_id,
                                                        const std::vector<std::string>& photo_ids,
                                                        bool allow_shrink);

}  // namespace tovanel
