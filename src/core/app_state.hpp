#pragma once
// The one state object shared by every command and background task. Each part
// is shared on its own and has its own lock; the parts never lock one another.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/poisonable.hpp"
#include "core/auto_wallpaper_task.hpp"
#include "model/bootstrap_payload.hpp"
#include "model/event_payloads.hpp"
#include "model/viewer_session.hpp"

namespace tovanel {

// The photos panel's last lists as the commands answered them, each with
// whose they were (photo_list_owner) and the database's count of changes to the photo tables
// from before it was read: while that count stands, the list is what a read
// now would give. Of the
// recent photos only the first page of the most the page asks for, with the
// groups it was asked for.
struct ListedPhotos {
  struct Recent {
    std::string owner;
    std::uint64_t changes = 0;
    std::optional<std::vector<std::string>> group_ids;
    PhotoPage page;
  };
  struct Selected {
    std::string owner;
    std::uint64_t changes = 0;
    std::vector<PhotoItem> photos;
  };
  std::optional<Recent> recent;
  std::optional<Selected> selected;
};

// Whose photo lists the state says they are: the account's, or the guest's
// (whose id only the stored sign-in holds).
inline std::string photo_list_owner(const BootstrapPayload& state) {
  if (state.email) return "account " + *state.email;
  if (state.user_name) return "name " + *state.user_name;
  return state.is_guest ? "guest" : "";
}

struct AppState {
  std::shared_ptr<Poisonable<BootstrapPayload>> bootstrap =
      std::make_shared<Poisonable<BootstrapPayload>>();
  // Held for a whole wallpaper job; the scheduler only tries it.
  std::shared_ptr<Poisonable<std::monostate>> wallpaper_job_lock =
      std::make_shared<Poisonable<std::monostate>>();
  std::shared_ptr<Poisonable<std::optional<AutoWallpaperTask>>> auto_wallpaper_task =
      std::make_shared<Poisonable<std::optional<AutoWallpaperTask>>>();
  std::shared_ptr<Poisonable<std::optional<ViewerSession>>> viewer_session =
      std::make_shared<Poisonable<std::optional<ViewerSession>>>();
  // Held around every write of the stored sign-in, so that a token refresh
  // can tell whether the sign-in it renews is still the stored one.
  std::shared_ptr<std::mutex> sign_in_writes = std::make_shared<std::mutex>();
  // Held by every writer of the settings from its change of the held settings
  // through its write of them to the database, so that the rows are written in
  // the order of the changes: the last row written holds the current settings.
  std::shared_ptr<std::mutex> settings_writes = std::make_shared<std::mutex>();
  // What a main page made again starts from, besides the state.
  std::shared_ptr<Poisonable<ListedPhotos>> listed_photos =
      std::make_shared<Poisonable<ListedPhotos>>();
};

// Whether screensaver windows are showing, process-wide: the idle watcher and the
// screensaver commands share it.
std::atomic<bool>& screensaver_showing();

// The failure codes the state locks report.
inline constexpr const char* kStateLockFailed = "STATE_LOCK_FAILED";
inline constexpr const char* kWallpaperJobLockFailed = "WALLPAPER_JOB_LOCK_FAILED";

}  // namespace tovanel
