/*
 * Builds the JSON texts for progress events, monitors, photo pages and small command replies. Most
 * functions open an object on a fresh string, write keys in a fixed order and return the text;
 * photos and groups are left to the payload serializers. The to_reply_json overloads wrap the
 * finished text as a JsonText.
 */
#include "model/event_payloads.hpp"

#include "common/json_writer.hpp"

namespace tovanel {

namespace {

// Writes members only: the caller opens and closes the object, which lets the wallpaper form add
// its own key after the shared four.
void write_progress_core(JsonWriter& w, const ProgressEvent& e) {
  w.key("phase").value(e.phase);
  w.key("current").value(e.current);
  w.key("total").value(e.total);
  w.key("message").value(e.message);
}

}  // namespace

// A `detail` set on the event is dropped here without notice.
std::string sync_progress_json(const ProgressEvent& event) {
  std::string out;
  JsonWriter w(out);
  w.begin_object();
  write_progress_core(w, event);
  w.end_object();
  return out;
}

std::string wallpaper_progress_json(const ProgressEvent& event) {
  std::string out;
  JsonWriter w(out);
  w.begin_object();
  write_progress_core(w, event);
  w.key("detail").value(event.detail);
  w.end_object();
  return out;
}

std::string thumbnail_ready_json(const ThumbnailReady& event) {
  std::string out;
  JsonWriter w(out);
  w.begin_object();
  w.key("photoId").value(event.photo_id);
  w.key("groupId").value(event.group_id);
  w.key("thumbnailPath").value(event.thumbnail_path);
  w.end_object();
  return out;
}

// Appends to `out`, which monitor_list_json relies on to build its array in one string. left and
// top are signed, so a monitor placed left of the origin is written with a negative value such as
// -1920.
void serialize_monitor(const MonitorSummary& m, std::string& out) {
  JsonWriter w(out);
  w.begin_object();
  w.key("devicePath").value(m.device_path);
  w.key("displayName").value(m.display_name);
  w.key("logicalIndex").value(m.logical_index);
  w.key("nativeIndex").value(m.native_index);
  w.key("left").value(m.left);
  w.key("top").value(m.top);
  w.key("width").value(m.width);
  w.key("height").value(m.height);
  w.key("orientation").value(m.orientation);
  w.key("isPrimary").value(m.is_primary);
  w.end_object();
}

std::string monitor_list_json(const std::vector<MonitorSummary>& monitors) {
  std::string out = "[";
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    // Each monitor gets a writer of its own that knows nothing of its neighbours, so the
    // separators are put in by hand. An empty list gives "[]".
    if (i > 0) out.push_back(',');
    serialize_monitor(monitors[i], out);
  }
  out.push_back(']');
  return out;
}

std::string photo_page_json(const PhotoPage& page) {
  std::string out;
  JsonWriter w(out);
  w.begin_object();
  w.key("photos");
  // The list serializer writes plain text to a string, so its result is rendered apart and
  // inserted as the value of the key just written.
  std::string photos;
  serialize_photo_list(page.photos, photos);
  w.raw(photos);
  // The three numbers are written as held; nothing here compares them with the number of photos in
  // the page.
  w.key("totalCount").value(page.total_count);
  w.key("offset").value(page.offset);
  w.key("limit").value(page.limit);
  w.end_object();
  return out;
}

std::string photo_list_json(const std::vector<PhotoItem>& photos) {
  std::string out;
  serialize_photo_list(photos, out);
  return out;
}

std::string group_json(const GroupSummary& group) {
  std::string out;
  serialize_group(group, out);
  return out;
}

std::string saved_path_json(const std::string& path) {
  std::string out;
  JsonWriter w(out);
  w.begin_object();
  w.key("savedPath").value(path);
  w.end_object();
  return out;
}

JsonText to_reply_json(const PhotoPage& page) {
  return JsonText{photo_page_json(page)};
}

JsonText to_reply_json(const std::vector<PhotoItem>& photos) {
  return JsonText{photo_list_json(photos)};
}

}  // namespace tovanel
