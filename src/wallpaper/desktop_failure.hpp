#pragma once
// What the page shows when the desktop did not take a picture: what failed
// (the monitor, where the failure is one monitor's), the cause, and what the
// user can do about it, chosen by what went wrong.
#include <string>

#include "common/command_error.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"

namespace tovanel {

// A monitor that did not take its picture: params `monitor`, `cause` and
// `adviceKey`.
inline constexpr const char* kWallpaperMonitorNotSet = "WALLPAPER_MONITOR_NOT_SET";
// The desktop as a whole did not take the wallpaper, also when its settings
// service or shell is missing, whichever monitor failed first: `cause`,
// `adviceKey`.
inline constexpr const char* kWallpaperDesktopNotSet = "WALLPAPER_DESKTOP_NOT_SET";
// The lock screen did not take its picture: `cause`, `adviceKey`.
inline constexpr const char* kLockScreenNotSetCode = "LOCK_SCREEN_NOT_SET";
// The desktop's lock screen shows its own picture: nothing to mend, and
// nothing for the program to set. No params.
inline constexpr const char* kLockScreenOwnPicture = "LOCK_SCREEN_OWN_PICTURE";

// The message key of what to do about `fault`.
const char* desktop_advice_key(DesktopFault fault);

// The wallpaper's failure for the page.
CommandError wallpaper_desktop_error(const DesktopError& error);
// The lock screen's.
CommandError lock_screen_desktop_error(const DesktopError& error);

}  // namespace tovanel
