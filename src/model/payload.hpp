/*
 * Holds plain value records for groups, photos, photo metadata and devices, plus the functions
 * that turn them into JSON text in a string the caller supplies. A photo names its group by
 * group_id and may carry a nested metadata record. Optional fields keep an unknown value apart
 * from an empty string or a zero, and that difference reaches the JSON as null. Equality is by
 * value over whole records.
 */
#pragma once
// The records the main window renders, and their JSON writers: every key is
// always written in declaration order, absent values as null.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovanel {

enum class SyncStatus : std::uint8_t { Idle, Syncing, Synced, Failed };
enum class MembershipPlan : std::uint8_t { Free, Paid };

const char* sync_status_name(SyncStatus status);
const char* membership_plan_name(MembershipPlan plan);

struct GroupSummary {
  std::string group_id;
  std::string group_name;
  std::string emoji;
  std::string group_type;  // "local" or "remote"
  std::optional<std::string> local_cover_path;
  std::optional<std::string> local_cover_data_url;
  std::optional<std::string> cover_url;
  std::optional<std::string> cover_object_key;
  std::optional<std::string> local_folder_path;
  // Counts and flags have initial values because a default-initialized struct would otherwise hold
  // indeterminate numbers; a new scalar field needs one too.
  std::uint32_t member_count = 0;
  std::uint32_t photo_count = 0;
  bool is_owner = false;
  bool is_shared = false;
  std::optional<std::string> last_activity_at;
  // The defaulted comparison takes in new fields by itself. An absent optional equals another
  // absent one but not a present empty string.
  friend bool operator==(const GroupSummary&, const GroupSummary&) = default;
};

struct PhotoMetadata {
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<std::string> orientation;
  // A NaN here would make a record unequal to its own copy, since the defaulted comparison uses
  // floating-point equality.
  std::optional<double> aspect_ratio;
  std::optional<std::string> analyzed_at;
  std::optional<double> gps_latitude;
  std::optional<double> gps_longitude;
  std::optional<std::string> camera_make;
  std::optional<std::string> camera_model;
  std::optional<std::string> capture_device;
  friend bool operator==(const PhotoMetadata&, const PhotoMetadata&) = default;
};

struct PhotoItem {
  std::string photo_id;
  std::string group_id;
  std::string uploader_id;
  std::string uploader_name;
  std::optional<std::string> caption;
  std::optional<std::string> thumbnail_remote_url;
  std::optional<std::string> original_remote_url;
  std::optional<std::string> thumbnail_object_key;
  std::optional<std::string> original_object_key;
  std::optional<std::string> local_thumbnail_path;
  std::optional<std::string> local_original_path;
  std::optional<std::string> local_thumbnail_data_url;
  std::optional<std::string> local_original_data_url;
  std::uint32_t liked_count = 0;
  std::optional<std::string> uploaded_at;
  std::string download_state;
  // An absent record and a present one whose fields are all absent compare unequal.
  std::optional<PhotoMetadata> metadata;
  friend bool operator==(const PhotoItem&, const PhotoItem&) = default;
};

struct DeviceInfo {
  std::string device_id;
  std::string platform;
  std::string device_name;
  std::string app_version;
  friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

void serialize_group(const GroupSummary& group, std::string& out);
void serialize_photo(const PhotoItem& photo, std::string& out);
void serialize_photo_metadata(const PhotoMetadata& metadata, std::string& out);
void serialize_device(const DeviceInfo& device, std::string& out);
// A JSON array of photos, "[]" when empty.
void serialize_photo_list(const std::vector<PhotoItem>& photos, std::string& out);

}  // namespace tovanel
