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
  // Why the last timed or monitor-change wallpaper cycle left the desktop
  // without its pictures, as a command failure reads (a CommandError's JSON
  // text, or a plain message); none once a change has worked.
  std::optional<std::string> wallpaper_failure;
  // Which snapshot of the in-memory state this is. The in-memory state holds
  // the number of the last snapshot taken of it; every copy handed out (a
  // reply, a push, a page's start state) is taken under the state lock with
  // the next number, so the order of numbers is the order of the states. A
  // reply and a push can reach the page in the other order: the page keeps
  // the higher number. None on a state that is no snapshot (built, not yet
  // stored).
  std::optional<std::uint64_t> snapshot_number;
  // How many times the held settings have changed: each change of them goes
  // through change_settings. A load that read the settings from the database
  // carries the count from before its read, and publishes what it read only
  // where the count still stands there; a change made meanwhile is newer than
  // the read. Not part of the state: neither sent nor compared.
  std::uint64_t settings_changes = 0;

  // Equal when they hold the same state, whichever snapshots they are.
  friend bool operator==(const BootstrapPayload& a, const BootstrapPayload& b);
};

// Appends the compact JSON object: the 14 keys of the state in member order,
// then `snapshotNumber`; absent values as null, `settings` in the settings
// record's own form.
void serialize_bootstrap(const BootstrapPayload& payload, std::string& out);
std::string bootstrap_json(const BootstrapPayload& payload);

// A deep copy of the held state (nothing is shared with it), numbered one past
// the last snapshot. Call it with the state lock held; readers then work on
// the copy after releasing the lock.
BootstrapPayload take_snapshot(BootstrapPayload& held);

// Puts `next` in place of the held state. The numbering goes on from the held
// state's, so a snapshot taken after it is still numbered above every earlier
// one, whatever number `next` carries; so does the count of settings changes,
// the replacement being one. A signed-in `next` keeps the held wallpaper
// failure: it tells of the desktop, which a state loaded or synced knows
// nothing of.
void replace_held_state(BootstrapPayload& held, BootstrapPayload next);

// The held settings, for a change that is counted (settings_changes).
DesktopSettings& change_settings(BootstrapPayload& held);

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
