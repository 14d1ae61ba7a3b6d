/*
 * Turns a desktop's refusal of a picture into the error the page shows, pairing a cause with the
 * key of some advice. The wallpaper and lock screen paths differ in code and parameters but take
 * their advice from the same mapping.
 */
#include "wallpaper/desktop_failure.hpp"

namespace tovanel {

const char* desktop_advice_key(DesktopFault fault) {
  switch (fault) {
    case DesktopFault::SettingsServiceMissing:
      return "errors.DESKTOP_ADVICE_SETTINGS_SERVICE";
    case DesktopFault::SettingsNotKept:
      return "errors.DESKTOP_ADVICE_SETTINGS_STORE";
    case DesktopFault::ShellMissing:
      return "errors.DESKTOP_ADVICE_SHELL";
    case DesktopFault::NotDrawnByDesktop:
      return "errors.DESKTOP_ADVICE_NOT_DRAWN";
    // These share the general advice after the switch, which also catches a value outside the
    // listed ones.
    case DesktopFault::LockScreenOwnPicture:
    case DesktopFault::Unknown:
      break;
  }
  return "errors.DESKTOP_ADVICE_CHECK";
}

namespace {

// Faults of the desktop's own programs: every monitor fails alike, and the
// user mends the desktop, not a monitor.
bool whole_desktop_fault(DesktopFault fault) {
  return fault == DesktopFault::SettingsServiceMissing || fault == DesktopFault::ShellMissing;
}

}  // namespace

CommandError wallpaper_desktop_error(const DesktopError& error) {
  // Must come before the plain monitor case: a missing shell reported for one monitor would
  // otherwise be blamed on that monitor.
  if (error.monitor && whole_desktop_fault(error.fault)) {
    return CommandError(kWallpaperDesktopNotSet)
        .with_param_str("cause", error.cause.value_or(error.message))
        .with_param_str("adviceKey", desktop_advice_key(error.fault));
  }
  if (error.monitor) {
    return CommandError(kWallpaperMonitorNotSet)
        .with_param_str("monitor", *error.monitor)
        .with_param_str("cause", error.cause.value_or(error.message))
        .with_param_str("adviceKey", desktop_advice_key(error.fault));
  }
  return CommandError(kWallpaperDesktopNotSet)
      .with_param_str("cause", text(error))
      .with_param_str("adviceKey", desktop_advice_key(error.fault));
}

CommandError lock_screen_desktop_error(const DesktopError& error) {
  // Returned without cause or advice, since the user has nothing to mend.
  if (error.fault == DesktopFault::LockScreenOwnPicture) {
    return CommandError(kLockScreenOwnPicture);
  }
  return CommandError(kLockScreenNotSetCode)
      .with_param_str("cause", text(error))
      .with_param_str("adviceKey", desktop_advice_key(error.fault));
}

}  // namespace tovanel
