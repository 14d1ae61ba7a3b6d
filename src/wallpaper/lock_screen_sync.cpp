/*
 * Hands the picture the desktop currently shows to the lock screen and turns the outcome into a
 * log line or a command result. Both entry points, the one after a wallpaper change and the page
 * command, go through apply_lockscreen_from_current_wallpaper, which asks for a refusal, then for
 * the current path, then sets the image. Errors travel as DesktopError values until the entry
 * point turns them into log text or a CommandError.
 */
#include "wallpaper/lock_screen_sync.hpp"

#include <exception>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "platform/desktop/monitor_assignment.hpp"
#include "wallpaper/desktop_failure.hpp"
#include "wallpaper/wallpaper_log.hpp"

namespace tovanel {

namespace fs = std::filesystem;

Result<void, DesktopError> set_lockscreen_image(LockScreen& lock_screen, const fs::path& image) {
  // Checked first, so a picture deleted since the desktop took it gives an error with its path and
  // the lock screen is not called.
  if (!path_exists(image)) {
    return std::unexpected(DesktopError{std::string(kLockScreenImageMissing) + image.string(), {}});
  }
  // A facility that throws fails this one update, not the job that asked for it.
  try {
    return lock_screen.set_image(image);
  } catch (const std::exception& error) {
    return std::unexpected(DesktopError{std::string(kLockScreenSetThrew), error.what()});
  } catch (...) {
    return std::unexpected(DesktopError{std::string(kLockScreenSetThrew), {}});
  }
}

Result<bool, DesktopError> apply_lockscreen_from_current_wallpaper(DesktopWallpaper& desktop,
                                                                   LockScreen& lock_screen) {
  // Whether or not there is a picture, none would reach such a lock screen.
  if (auto refused = lock_screen.refusal()) return std::unexpected(std::move(*refused));
  auto current = TRY(desktop.current_wallpaper_path());
  if (!current) return false;
  TRY(set_lockscreen_image(lock_screen, *current));
  return true;
}

void sync_lockscreen_after_wallpaper(AppContext& app, const AppDataDirs& dirs, bool enabled) {
  if (!enabled) return;
  const auto applied = apply_lockscreen_from_current_wallpaper(app.desktop, app.lock_screen);
  // This fault is logged as skipped, not failed, so it must be tested before the general failure
  // branch, which would match it too.
  if (!applied && applied.error().fault == DesktopFault::LockScreenOwnPicture) {
    append_wallpaper_log(
        dirs, app.clock,
        "lockscreen_sync=skipped reason=desktop_own_lock_screen detail=" + text(applied.error()));
  } else if (!applied) {
    append_wallpaper_log(dirs, app.clock, "lockscreen_sync=failed error=" + text(applied.error()));
  } else if (*applied) {
    append_wallpaper_log(dirs, app.clock, "lockscreen_sync=applied");
  } else {
    append_wallpaper_log(dirs, app.clock,
                         "lockscreen_sync=skipped reason=no_primary_or_unsupported");
  }
}

Result<bool, CommandError> apply_lock_screen_now(AppContext& app) {
  auto applied = apply_lockscreen_from_current_wallpaper(app.desktop, app.lock_screen);
  if (!applied) return std::unexpected(lock_screen_desktop_error(applied.error()));
  return *applied;
}

}  // namespace tovanel
