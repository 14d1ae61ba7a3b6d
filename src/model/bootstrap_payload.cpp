/*
 * Turns the main window's state into JSON for replies and pushes, and does the counting on the
 * held state. The writers append to a caller's string; a nested record is first rendered into a
 * string of its own and then inserted raw. On the held state, take_snapshot raises the snapshot
 * number, replace_held_state carries it over, and both change_settings and replace_held_state
 * raise the settings count. No function here takes a lock, so callers sharing a state must hold it
 * themselves.
 */
#include "model/bootstrap_payload.hpp"

#include <tuple>
#include <utility>

#include "common/json_writer.hpp"
#include "common/utf8_text.hpp"

namespace tovanel {

namespace {

// The settings writer refuses text that is not UTF-8. Such text cannot come
// from the page or the database, both of which are read as JSON; should it
// appear all the same, the payload still goes out, with the bad bytes replaced.
std::string settings_json(const DesktopSettings& settings) {
  // The usual path copies no settings. Only a refused text costs a copy, and the caller's record
  // stays as it was.
  if (auto written = serialize_desktop_settings(settings)) return std::move(*written);
  DesktopSettings cleaned = settings;
  const auto clean = [](std::string& text) { text = utf8_lossy(text); };
  for (auto& id : cleaned.enabled_group_ids) clean(id);
  for (auto* optional : {&cleaned.last_wallpaper_photo_id, &cleaned.terms_accepted_version,
                         &cleaned.install_id, &cleaned.install_date}) {
    if (*optional) clean(**optional);
  }
  clean(cleaned.language);
  // If the cleaned record were refused too, "null" would still keep the surrounding payload valid
  // JSON.
  return serialize_desktop_settings(cleaned).value_or("null");
}

}  // namespace

void serialize_bootstrap(const BootstrapPayload& p, std::string& out) {
  JsonWriter w(out);
  w.begin_object();
  w.key("signedIn").value(p.signed_in);
  w.key("isGuest").value(p.is_guest);
  w.key("userName").value(p.user_name);
  w.key("email").value(p.email);
  w.key("syncStatus").value(sync_status_name(p.sync_status));
  w.key("lastSyncedAt").value(p.last_synced_at);
  w.key("lastWallpaperPhotoId").value(p.last_wallpaper_photo_id);
  w.key("device");
  if (p.device) {
    std::string device;
    serialize_device(*p.device, device);
    w.raw(device);
  } else {
    w.null();
  }
  w.key("deviceType").value(p.device_type);
  w.key("membershipPlan").value(membership_plan_name(p.membership_plan));
  w.key("settings").raw(settings_json(p.settings));
  w.key("groups").begin_array();
  for (const auto& group : p.groups) {
    std::string one;
    serialize_group(group, one);
    w.raw(one);
  }
  w.end_array();
  std::string photos;
  serialize_photo_list(p.photos, photos);
  w.key("photos").raw(photos);
  w.key("wallpaperFailure").value(p.wallpaper_failure);
  w.key("snapshotNumber").value(p.snapshot_number);
  w.end_object();
}

std::string bootstrap_json(const BootstrapPayload& payload) {
  std::string out;
  serialize_bootstrap(payload, out);
  return out;
}

// The tuples hold references, so nothing is copied. A new member of the state must be added to the
// list by hand, or two states differing only in it compare equal.
bool operator==(const BootstrapPayload& a, const BootstrapPayload& b) {
  const auto state = [](const BootstrapPayload& p) {
    return std::tie(p.signed_in, p.is_guest, p.user_name, p.email, p.sync_status, p.last_synced_at,
                    p.last_wallpaper_photo_id, p.device, p.device_type, p.membership_plan,
                    p.settings, p.groups, p.photos, p.wallpaper_failure);
  };
  return state(a) == state(b);
}

BootstrapPayload take_snapshot(BootstrapPayload& held) {
  // Raised before the copy, so the held state and the copy carry the same number: none becomes 1,
  // 7 becomes 8.
  held.snapshot_number = held.snapshot_number.value_or(0) + 1;
  // Every member owns its data, so a copy shares nothing with the source.
  return held;
}

// With the held state at snapshot 7 and settings count 3, the result holds 7 and 4, and the next
// snapshot is 8. A signed-out `next` keeps its own wallpaper_failure.
void replace_held_state(BootstrapPayload& held, BootstrapPayload next) {
  next.snapshot_number = held.snapshot_number;
  if (next.signed_in) next.wallpaper_failure = held.wallpaper_failure;
  next.settings_changes = held.settings_changes + 1;
  held = std::move(next);
}

DesktopSettings& change_settings(BootstrapPayload& held) {
  // Counted when the reference is handed out, so a caller that then writes nothing has still
  // raised the count.
  ++held.settings_changes;
  return held.settings;
}

BootstrapPayload signed_out_bootstrap() {
  return BootstrapPayload{};
}

void serialize_wallpaper_result(const WallpaperResult& result, std::string& out) {
  JsonWriter w(out);
  w.begin_object();
  std::string bootstrap;
  serialize_bootstrap(result.bootstrap, bootstrap);
  w.key("bootstrap").raw(bootstrap);
  w.key("skippedImages").begin_array();
  for (const auto& skipped : result.skipped_images) w.value(skipped);
  w.end_array();
  w.end_object();
}

JsonText to_reply_json(const BootstrapPayload& payload) {
  return JsonText{bootstrap_json(payload)};
}

JsonText to_reply_json(const WallpaperResult& result) {
  JsonText reply;
  serialize_wallpaper_result(result, reply.text);
  return reply;
}

}  // namespace tovanel
