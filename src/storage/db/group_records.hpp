#pragma once
// The user's groups as GroupSummary records, their upsert from the service,
// and the rows behind local folder groups.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "model/payload.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/database.hpp"

namespace tovanel {

// One picture of a local folder group: the photo id made from its path, and the path.
struct LocalPhotoEntry {
  std::string photo_id;
  std::filesystem::path path;
  friend bool operator==(const LocalPhotoEntry&, const LocalPhotoEntry&) = default;
};

// The user's live groups, newest first, then by name. Photo and member counts
// are worked out from the rows; a group whose cache folders hold image files
// reports the number of distinct file stems there instead.
Result<std::vector<GroupSummary>, std::string> fetch_group_summaries(Database& database,
                                                                     const AppDataDirs& dirs,
                                                                     std::string_view user_id);

// Stores the records in one transaction. A known local folder group stays
// local and keeps its folder path; an absent cover path keeps the stored one.
Result<void, std::string> upsert_group_masters(Database& database, const AppDataDirs& dirs,
                                               std::string_view user_id,
                                               const std::vector<GroupSummary>& groups);

// The folder path of a local folder group; none for other groups.
Result<std::optional<std::string>, std::string> fetch_local_group_description(
    Database& database, const AppDataDirs& dirs, std::string_view group_id);

// The folder paths of every live local folder group, whoever added it, in
// group id order. Rows without a path are left out.
Result<std::vector<std::string>, std::string> fetch_local_group_folders(Database& database,
                                                                        const AppDataDirs& dirs);

// Also stamps the group as just changed. Nothing happens for other groups.
Result<void, std::string> update_local_group_photo_count(Database& database,
                                                         const AppDataDirs& dirs,
                                                         std::string_view group_id,
                                                         std::uint32_t photo_count);

// In byte order of the ids, deleted rows included.
Result<std::vector<std::string>, std::string> fetch_uploader_photo_ids(Database& database,
                                                                       const AppDataDirs& dirs,
                                                                       std::string_view uploader_id,
                                                                       std::string_view group_id);

// Every photo row of the group is replaced by one row per file, in one transaction.
Result<void, std::string> replace_local_group_photos(Database& database, const AppDataDirs& dirs,
                                                     std::string_view user_id,
                                                     std::string_view group_id,
                                                     const std::vector<LocalPhotoEntry>& files);

}  // namespace tovanel
