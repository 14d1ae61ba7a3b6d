#pragma once
// Where the wallpaper rotation stands per user and device, the rendered-image and
// monitor-cache rows, and the comparison of local paths.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "storage/db/connection.hpp"
#include "storage/db/database.hpp"

namespace tovanel {

struct RotationState {
  std::string photo_pool_signature;
  std::string monitor_signature;
  std::uint64_t next_index = 0;

  friend bool operator==(const RotationState&, const RotationState&) = default;
};

// One wallpaper_rendered_images row without user_id and device_id; fields in the
// order of the columns read_rendered_image_row reads.
struct RenderedImageRow {
  std::string monitor_device_path;
  std::string monitor_name;
  std::uint32_t monitor_order = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string group_selection_key;
  std::string photo_pool_signature;
  std::string monitor_signature;
  std::string photo_id;
  std::uint32_t cycle_order = 0;
  std::string rendered_path;
  std::string wallpaper_mode;
  double score = 0;
  double aspect_score = 0;
  double resolution_score = 0;
  double orientation_score = 0;
  bool is_reused = false;
  bool is_fallback = false;
  std::string updated_at;

  friend bool operator==(const RenderedImageRow&, const RenderedImageRow&) = default;
};

// One monitor_wallpaper_cache row without user_id and device_id.
struct MonitorCacheRow {
  std::string monitor_device_path;
  std::string monitor_name;
  std::uint32_t monitor_order = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string group_selection_key;
  std::string photo_pool_signature;
  std::string photo_id;
  std::string wallpaper_mode;
  double score = 0;
  double aspect_score = 0;
  double resolution_score = 0;
  double orientation_score = 0;
  bool is_reused = false;
  bool is_fallback = false;
  std::string updated_at;

  friend bool operator==(const MonitorCacheRow&, const MonitorCacheRow&) = default;
};

// The 19 columns of RenderedImageRow in field order, for SELECT lists.
extern const std::string_view kRenderedImageColumns;
// The 16 columns of MonitorCacheRow in field order.
extern const std::string_view kMonitorCacheColumns;

Result<std::optional<RotationState>, std::string> fetch_rotation_state(
    Database& database, const std::filesystem::path& db_folder, std::string_view user_id,
    std::string_view device_id);

Result<void, std::string> save_rotation_state(Database& database,
                                              const std::filesystem::path& db_folder,
                                              std::string_view user_id, std::string_view device_id,
                                              std::string_view photo_pool_signature,
                                              std::string_view monitor_signature,
                                              std::uint64_t next_index);

// In cycle order, then monitor order, then monitor name. No partial list on error.
Result<std::vector<RenderedImageRow>, std::string> fetch_rendered_images(
    Database& database, const std::filesystem::path& db_folder, std::string_view user_id,
    std::string_view device_id);

// Replaces every wallpaper_rendered_images row of the user and device by `rows`
// in one transaction; on any failure the earlier rows stay. The run's three
// signatures replace the rows' own, and cycle_order is the photo's position in
// `candidate_ids` (its last one; 0 when absent). updated_at is set by the database.
Result<void, std::string> save_rendered_images(
    Database& database, const std::filesystem::path& db_folder, std::string_view user_id,
    std::string_view device_id, std::string_view group_selection_key,
    std::string_view photo_pool_signature, std::string_view monitor_signature,
    const std::vector<RenderedImageRow>& rows, const std::vector<std::string>& candidate_ids);

// The same for monitor_wallpaper_cache, one row per applied assignment.
Result<void, std::string> save_monitor_wallpaper_cache(
    Database& database, const std::filesystem::path& db_folder, std::string_view user_id,
    std::string_view device_id, std::string_view group_selection_key,
    std::string_view photo_pool_signature, const std::vector<MonitorCacheRow>& rows);

Result<RenderedImageRow, std::string> read_rendered_image_row(const DbStatement& row);
Result<MonitorCacheRow, std::string> read_monitor_cache_row(const DbStatement& row);

// Backslashes become slashes and ASCII capitals small letters; nothing else changes.
std::string normalize_path_for_compare(std::string_view path);
bool same_local_path(std::string_view a, std::string_view b);

}  // namespace tovanel
