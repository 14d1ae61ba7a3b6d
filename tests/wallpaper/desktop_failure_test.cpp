// What the page is told to mend: the desktop when its own programs are
// missing, the monitor when that monitor alone did not take its picture.
#include "wallpaper/desktop_failure.hpp"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// Builds an error that names a monitor, whatever the fault. The monitor label is thus present even
// in cases where the result must leave it out, so the fault has to decide.
DesktopError on_monitor(std::string cause, DesktopFault fault) {
  return DesktopError{"failed to set wallpaper for monitor xrandr:A rect=(0, 0, 640x480)",
                      std::move(cause), fault, "xrandr:A (0, 0, 640x480)"};
}

struct Case {
  const char* name;
  DesktopError error;
  const char* code;
  const char* advice;
  // The cause expected in the result. For errors about one monitor it is the bare cause; for the
  // whole desktop the message comes first, as in "failed to publish the desktop wallpaper: dconf
  // kept the old value".
  std::string cause;
  bool names_monitor;
};

// A missing service or shell affects the desktop as a whole, so those faults get the desktop code
// although a monitor was being set when they arose.
TEST(WallpaperDesktopError, NamesTheDesktopWhereItsProgramsAreMissingElseTheMonitor) {
  const Case cases[] = {
      {"no xfconfd",
       on_monitor("xfconfd is not running: no owner", DesktopFault::SettingsServiceMissing),
       kWallpaperDesktopNotSet, "errors.DESKTOP_ADVICE_SETTINGS_SERVICE",
       "xfconfd is not running: no owner", false},
      {"no session bus", on_monitor("no session bus: gone", DesktopFault::SettingsServiceMissing),
       kWallpaperDesktopNotSet, "errors.DESKTOP_ADVICE_SETTINGS_SERVICE", "no session bus: gone",
       false},
      {"no plasmashell", on_monitor("plasmashell is not running", DesktopFault::ShellMissing),
       kWallpaperDesktopNotSet, "errors.DESKTOP_ADVICE_SHELL", "plasmashell is not running", false},
      {"a monitor the desktop does not draw on",
       on_monitor("no Plasma desktop is on this monitor", DesktopFault::NotDrawnByDesktop),
       kWallpaperMonitorNotSet, "errors.DESKTOP_ADVICE_NOT_DRAWN",
       "no Plasma desktop is on this monitor", true},
      {"a monitor refused for no known reason", on_monitor("refused", DesktopFault::Unknown),
       kWallpaperMonitorNotSet, "errors.DESKTOP_ADVICE_CHECK", "refused", true},
      {"settings not kept, the whole desktop",
       DesktopError{"failed to publish the desktop wallpaper", "dconf kept the old value",
                    DesktopFault::SettingsNotKept},
       kWallpaperDesktopNotSet, "errors.DESKTOP_ADVICE_SETTINGS_STORE",
       "failed to publish the desktop wallpaper: dconf kept the old value", false},
  };
  for (const auto& c : cases) {
    CommandError want(c.code);
    // Added only where expected. Because the full texts are compared below, a monitor parameter
    // that should not be there fails the case just as a missing one does.
    if (c.names_monitor)
      want = std::move(want).with_param_str("monitor", "xrandr:A (0, 0, 640x480)");
    want = std::move(want).with_param_str("cause", c.cause).with_param_str("adviceKey", c.advice);
    EXPECT_EQ(text(wallpaper_desktop_error(c.error)), text(want)) << c.name;
  }
}

}  // namespace
}  // namespace tovanel
