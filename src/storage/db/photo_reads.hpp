#pragma once
// Reads of photo rows beyond the PhotoItem records of photo_rows.hpp: the local
// files and download states of the user's photos, the photos still missing a
// local file, the newest photo time of a group, and a row's local file paths.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/connection.hpp"
#include "storage/db/database.hpp"

namespace tovanel {

struct PhotoLocalState {
  std::string photo_id;
  std::optional<std::string> local_thumbnail_path;
  std::optional<std::string> local_original_path;
  std::string download_state;
  friend bool operator==(const PhotoLocalState&, const PhotoLocalState&) = default;
};

// Read from a statement whose first columns are photo_id, local_original_path,
// local_thumbnail_path.
struct LocalPhotoFileRow {
  std::string photo_id;
  std::optional<std::string> local_original_path;
  std::optional<std::string> local_thumbnail_path;
  friend bool operator==(const LocalPhotoFileRow&, const LocalPhotoFileRow&) = default;
};

// The live photos of the user's live groups, in no particular order.
Result<std::vector<PhotoLocalState>, std::string> fetch_photo_local_states(
    Database& database, const AppDataDirs& dirs, std::string_view user_id);

// Those of fetch_photo_local_states whose id is one of `photo_ids`, looked up
// a few hundred ids at a time on one connection.
Result<std::vector<PhotoLocalState>, std::string> fetch_photo_local_states_of(
    Database& database, const AppDataDirs& dirs, std::string_view user_id,
    const std::vector<std::string>& photo_ids);

// A live photo of the user's live groups that has no thumbnail path or no
// full-size path.
struct PhotoWithoutPath {
  std::string photo_id;
  std::string group_id;
  std::optional<std::string> local_thumbnail_path;
  std::optional<std::string> local_original_path;
  friend bool operator==(const PhotoWithoutPath&, const PhotoWithoutPath&) = default;
};

// Where a page of photos ordered by group, then photo id, went up to.
struct PhotoRowKey {
  std::string group_id;
  std::string photo_id;
};

// Ordered by group, then photo id: the first `limit` of them after `after`
// (from the first when none), so that a caller pages through any number.
Result<std::vector<PhotoWithoutPath>, std::string> fetch_photos_without_local_paths(
    Database& database, const AppDataDirs& dirs, std::string_view user_id,
    const std::optional<PhotoRowKey>& after = std::nullopt, std::size_t limit = 500);

// The newest of uploaded_at, else updated_at, else created_at over the group's
// live photos; none without any or when the group is not the user's live group.
Result<std::optional<std::string>, std::string> fetch_group_last_photo_time(
    Database& database, const AppDataDirs& dirs, std::string_view user_id,
    std::string_view group_id);

Result<LocalPhotoFileRow, std::string> read_local_photo_file_row(const DbStatement& row);

}  // namespace tovanel
