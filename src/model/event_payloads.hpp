#pragma once
// Progress events and command replies built from the payload records.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json_text.hpp"
#include "model/payload.hpp"

namespace tovanel {

struct ProgressEvent {
  std::string phase;
  std::uint32_t current = 0;
  std::uint32_t total = 0;
  std::string message;                // sync: a CommandError's JSON text; wallpaper: a plain line
  std::optional<std::string> detail;  // wallpaper form only
};

// "sync-progress": phase, current, total, message; no detail key at all.
std::string sync_progress_json(const ProgressEvent& event);
// "wallpaper-progress": the four members and detail, null when absent.
std::string wallpaper_progress_json(const ProgressEvent& event);

// "thumbnail-ready": a thumbnail made on this computer for a listed photo.
struct ThumbnailReady {
  std::string photo_id;
  std::string group_id;
  std::string thumbnail_path;
  friend bool operator==(const ThumbnailReady&, const ThumbnailReady&) = default;
};

// {"photoId", "groupId", "thumbnailPath"}, in that order.
std::string thumbnail_ready_json(const ThumbnailReady& event);

struct MonitorSummary {
  std::string device_path;
  std::string display_name;
  std::uint32_t logical_index = 0;
  std::uint32_t native_index = 0;
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string orientation;
  bool is_primary = false;
  friend bool operator==(const MonitorSummary&, const MonitorSummary&) = default;
};

void serialize_monitor(const MonitorSummary& monitor, std::string& out);
std::string monitor_list_json(const std::vector<MonitorSummary>& monitors);

struct PhotoPage {
  std::vector<PhotoItem> photos;
  std::uint32_t total_count = 0;
  std::uint32_t offset = 0;
  std::uint32_t limit = 0;
};

std::string photo_page_json(const PhotoPage& page);
std::string photo_list_json(const std::vector<PhotoItem>& photos);
// Command replies: a page object, or an array of photos.
JsonText to_reply_json(const PhotoPage& page);
JsonText to_reply_json(const std::vector<PhotoItem>& photos);
std::string group_json(const GroupSummary& group);
// {"savedPath": path}
std::string saved_path_json(const std::string& path);

}  // namespace tovanel
