#pragma once
// The lock screen follows the desktop: it gets whatever picture the main
// monitor shows at that moment, after every wallpaper change when the user
// wants it, and on demand from the settings page.
#include <expected>
#include <filesystem>
#include <string>

#include "common/command_error.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"
#include "platform/desktop/lock_screen.hpp"
#include "storage/data_dirs.hpp"

namespace tovanel {

inline constexpr std::string_view kLockScreenImageMissing = "잠금화면 이미지 파일이 없습니다: ";
inline constexpr std::string_view kLockScreenSetThrew = "setting the lock screen image failed";

// Sets the picture on the caller's thread; a facility that throws gives
// kLockScreenSetThrew.
Result<void, DesktopError> set_lockscreen_image(LockScreen& lock_screen,
                                                const std::filesystem::path& image);

// True when a picture was set, false when the desktop shows none of the
// program's.
Result<bool, DesktopError> apply_lockscreen_from_current_wallpaper(DesktopWallpaper& desktop,
                                                                   LockScreen& lock_screen);

// After a wallpaper change: nothing when `enabled` is off; otherwise the
// outcome goes to the wallpaper log ("lockscreen_sync=...", a failure with
// its cause) and nowhere else.
void sync_lockscreen_after_wallpaper(AppContext& app, const AppDataDirs& dirs, bool enabled);

// The page command, whatever lockscreenEnabled says. The failure says what
// went wrong and what to do (LOCK_SCREEN_NOT_SET).
Result<bool, CommandError> apply_lock_screen_now(AppContext& app);

}  // namespace tovanel
