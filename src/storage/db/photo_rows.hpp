#pragma once
// Photos read out of the database as PhotoItem records: one page of a user's
// photos, the first page of the main state, and the selected photos in order.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "model/event_payloads.hpp"
#include "model/payload.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/connection.hpp"
#include "storage/db/database.hpp"

namespace tovanel {

// The 23 columns every photo read selects, in the order read_photo_row reads
// them; `p` is photos and `pa` the LEFT JOINed photo_analysis.
extern const std::string_view kPhotoRowColumns;

inline constexpr std::uint32_t kFirstPhotoPageSize = 60;
// The limit callers pass (with offset 0) for every photo of the user.
inline constexpr std::uint32_t kAllPhotosLimit = 4294967295u;

// Newest first, limited to `group_ids` when any of them is not blank. At most
// one photo per local original path within the page; total_count counts all.
Result<PhotoPage, std::string> fetch_photo_page(
    Database& database, const AppDataDirs& dirs, std::string_view user_id, std::uint32_t offset,
    std::uint32_t limit, const std::optional<std::vector<std::string>>& group_ids);

// The photos of the first page over all of the user's groups.
Result<std::vector<PhotoItem>, std::string> fetch_first_photo_page(Database& database,
                                                                   const AppDataDirs& dirs,
                                                                   std::string_view user_id);

// Every group's selection, interleaved by position.
Result<std::vector<PhotoItem>, std::string> fetch_all_selected_photos(Database& database,
                                                                      const AppDataDirs& dirs,
                                                                      std::string_view user_id);

Result<std::vector<PhotoItem>, std::string> fetch_group_selected_photos(Database& database,
                                                                        const AppDataDirs& dirs,
                                                                        std::string_view user_id,
                                                                        std::string_view group_id);

// One row of kPhotoRowColumns. Data URLs stay absent and likedCount 0.
Result<PhotoItem, std::string> read_photo_row(const DbStatement& row);

// None when width, height, orientation, GPS, make, model and capture device are
// all absent (aspect ratio and analysis time alone do not count).
std::optional<PhotoMetadata> photo_analysis_from_columns(PhotoMetadata columns);

// The ids trimmed of Unicode white space, blank ones dropped, order and repeats kept.
std::vector<std::string> clean_group_id_filter(const std::vector<std::string>& group_ids);

// Drops every row whose local original path equals an earlier row's, byte for byte.
std::vector<PhotoItem> collect_photo_page_items(std::vector<PhotoItem> rows);

// Runs a prepared statement over kPhotoRowColumns and reads every row; the
// first row that fails ends the list with its error.
Result<std::vector<PhotoItem>, std::string> map_photo_rows(DbStatement& statement);

}  // namespace tovanel
