#pragma once
// The state the main window renders: one instance lives in AppState, commands
// reply with copies of it and background work pushes it whole as
// "bootstrap_updated". The native side only ever writes it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json_text.hpp"
#include "model/desktop_settings.hpp"
#include "model/payload.hpp"

namespace tovanel {

// The defaults are the signed-out state, which AppState starts with.
struct BootstrapPayload {
  bool signed_in = false;
  bool is_guest = false;
  std::optional<std::string> user_name;
  std::optional<std::string> email;
  SyncStatus sync_status = SyncStatus::Idle;
  std::optional<std::string> last_synced_at;
  std::optional<std::string> last_wallpaper_photo_id;
  std::optional<DeviceInfo> device;
  std::optional<std::uint8_t> device_type;
  MembershipPlan membership_plan = MembershipPlan::Free;
  DesktopSettings settings = default_desktop_settings();
  std::vector<GroupSummary> groups;
  std::vector<PhotoItem> photos;

  friend bool operator==(const BootstrapPayload&, const BootstrapPayload&) = default;
};

// Appends the compact JSON object: all 13 keys in member order, absent values
// as null, `settings` in the settings record's own form.
void serialize_bootstrap(const BootstrapPayload& payload, std::string& out);
std::string bootstrap_json(const BootstrapPayload& payload);

// A deep copy: nothing is shared with `payload`. Readers take one under the
// state lock and work on it after releasing the lock.
BootstrapPayload clone_bootstrap(const BootstrapPayload& payload);

// Both flags false, every optional absent, idle, free, default settings, no
// groups and no photos.
BootstrapPayload signed_out_bootstrap();

// The reply of a wallpaper job: the state after it and the images it skipped.
struct WallpaperResult {
  BootstrapPayload bootstrap;
  std::vector<std::string> skipped_images;
};

void serialize_wallpaper_result(const WallpaperResult& result, std::string& out);

// Command replies carrying these records.
JsonText to_reply_json(const BootstrapPayload& payload);
JsonText to_reply_json(const WallpaperResult& result);

}  // namespace tovanel
