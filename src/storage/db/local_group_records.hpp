#pragma once
// The rows of a local folder group that only the local folder commands write:
// the group row itself, its removal, and the list the background thumbnails
// work through.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/database.hpp"
#include "storage/db/photo_reads.hpp"

namespace tovanel {

struct LocalGroupRow {
  std::string group_id;
  std::string group_name;
  std::string folder_path;
  std::string user_id;
  std::optional<std::string> cover_path;
  std::uint32_t photo_count = 0;
  std::string emoji;
};

// Inserts the group, or updates a known one in place: a missing cover keeps
// the stored one, the row turns local and live again, and the user who first
// added the folder stays its owner.
Result<void, std::string> upsert_local_group_master(Database& database, const AppDataDirs& dirs,
                                                    const LocalGroupRow& row);

// In one transaction: the photo rows no selection names, then the group row.
// Photo rows go only while a local group of that id exists, so a synchronised
// group's photos are never touched.
Result<void, std::string> delete_local_group_rows(Database& database, const AppDataDirs& dirs,
                                                  std::string_view group_id);

// The user's live photos of the group, in photo id order.
Result<std::vector<LocalPhotoFileRow>, std::string> fetch_group_photo_files(
    Database& database, const AppDataDirs& dirs, std::string_view group_id,
    std::string_view user_id);

}  // namespace tovanel
