/*
 * Writes the shared records, groups, photos, photo metadata and devices, as JSON objects, and
 * gives the enum names used in them by the larger payloads. Each serializer appends to the
 * caller's string through a writer of its own, so calls can follow one another on one buffer;
 * serialize_photo_list does so for its elements. The keys are spelled out by hand, so a new member
 * stays out of the JSON until it gets a line here.
 */
#include "model/payload.hpp"

#include "common/json_writer.hpp"

namespace tovanel {

const char* sync_status_name(SyncStatus status) {
  // No default case, so a compiler that warns about unhandled enumerators points here when a
  // status is added.
  switch (status) {
    case SyncStatus::Idle:
      return "idle";
    case SyncStatus::Syncing:
      return "syncing";
    case SyncStatus::Synced:
      return "synced";
    case SyncStatus::Failed:
      return "failed";
  }
  // Reached only by a value that matches no enumerator.
  return "idle";
}

const char* membership_plan_name(MembershipPlan plan) {
  // Whatever is not Paid reads as "free", so a further plan would too until it is handled here.
  return plan == MembershipPlan::Paid ? "paid" : "free";
}

void serialize_group(const GroupSummary& g, std::string& out) {
  JsonWriter w(out);
  w.begin_object();
  w.key("groupId").value(g.group_id);
  w.key("groupName").value(g.group_name);
  w.key("emoji").value(g.emoji);
  w.key("groupType").value(g.group_type);
  w.key("localCoverPath").value(g.local_cover_path);
  w.key("localCoverDataUrl").value(g.local_cover_data_url);
  w.key("coverUrl").value(g.cover_url);
  w.key("coverObjectKey").value(g.cover_object_key);
  w.key("localFolderPath").value(g.local_folder_path);
  w.key("memberCount").value(g.member_count);
  w.key("photoCount").value(g.photo_count);
  w.key("isOwner").value(g.is_owner);
  w.key("isShared").value(g.is_shared);
  w.key("lastActivityAt").value(g.last_activity_at);
  w.end_object();
}

void serialize_photo_metadata(const PhotoMetadata& m, std::string& out) {
  JsonWriter w(out);
  w.begin_object();
  w.key("width").value(m.width);
  w.key("height").value(m.height);
  w.key("orientation").value(m.orientation);
  w.key("aspectRatio").value(m.aspect_ratio);
  w.key("analyzedAt").value(m.analyzed_at);
  w.key("gpsLatitude").value(m.gps_latitude);
  w.key("gpsLongitude").value(m.gps_longitude);
  w.key("cameraMake").value(m.camera_make);
  w.key("cameraModel").value(m.camera_model);
  w.key("captureDevice").value(m.capture_device);
  w.end_object();
}

void serialize_photo(const PhotoItem& p, std::string& out) {
  JsonWriter w(out);
  w.begin_object();
  w.key("photoId").value(p.photo_id);
  w.key("groupId").value(p.group_id);
  w.key("uploaderId").value(p.uploader_id);
  w.key("uploaderName").value(p.uploader_name);
  w.key("caption").value(p.caption);
  w.key("thumbnailRemoteUrl").value(p.thumbnail_remote_url);
  w.key("originalRemoteUrl").value(p.original_remote_url);
  w.key("thumbnailObjectKey").value(p.thumbnail_object_key);
  w.key("originalObjectKey").value(p.original_object_key);
  w.key("localThumbnailPath").value(p.local_thumbnail_path);
  w.key("localOriginalPath").value(p.local_original_path);
  w.key("localThumbnailDataUrl").value(p.local_thumbnail_data_url);
  w.key("localOriginalDataUrl").value(p.local_original_data_url);
  w.key("likedCount").value(p.liked_count);
  w.key("uploadedAt").value(p.uploaded_at);
  w.key("downloadState").value(p.download_state);
  w.key("metadata");
  // The key is already written, so exactly one value must follow. A photo without metadata still
  // has the key, with null, and the set of keys stays the same for every photo.
  if (p.metadata) {
    // The metadata serializer starts a writer of its own, so its object is built in a separate
    // string and put in as a finished value.
    std::string nested;
    serialize_photo_metadata(*p.metadata, nested);
    w.raw(nested);
  } else {
    w.null();
  }
  w.end_object();
}

void serialize_device(const DeviceInfo& d, std::string& out) {
  JsonWriter w(out);
  w.begin_object();
  w.key("deviceId").value(d.device_id);
  w.key("platform").value(d.platform);
  w.key("deviceName").value(d.device_name);
  w.key("appVersion").value(d.app_version);
  w.end_object();
}

void serialize_photo_list(const std::vector<PhotoItem>& photos, std::string& out) {
  // The brackets and commas go straight into `out`, with the comma before each photo but the
  // first: none gives "[]", two give "[{...},{...}]". Text already in `out` is kept, so a caller
  // wanting the list alone passes an empty string.
  out.push_back('[');
  for (std::size_t i = 0; i < photos.size(); ++i) {
    if (i > 0) out.push_back(',');
    serialize_photo(photos[i], out);
  }
  out.push_back(']');
}

}  // namespace tovanel
