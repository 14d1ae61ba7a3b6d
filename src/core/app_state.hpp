#pragma once
// The one state object shared by every command and background task. Each part
// is shared on its own and has its own lock; the parts never lock one another.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include "common/poisonable.hpp"
#include "core/auto_wallpaper_task.hpp"
#include "model/bootstrap_payload.hpp"
#include "model/viewer_session.hpp"

namespace tovanel {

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
};

// Whether screensaver windows are showing, process-wide: the idle watcher and the
// screensaver commands share it.
std::atomic<bool>& screensaver_showing();

// The failure codes the state locks report.
inline constexpr const char* kStateLockFailed = "STATE_LOCK_FAILED";
inline constexpr const char* kWallpaperJobLockFailed = "WALLPAPER_JOB_LOCK_FAILED";

}  // namespace tovanel
