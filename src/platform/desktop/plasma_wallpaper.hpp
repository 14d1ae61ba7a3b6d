#pragma once
// KDE Plasma draws each screen's desktop from its own containment settings.
// Qt's screens need not line up with RandR's monitors: one screen may span
// two monitors, and one monitor two screens. This backend publishes the root
// window as ever, asks plasmashell for its desktops and their screens, gives
// each screen the picture of the monitors it covers, composed in the
// screen's own coordinates, and hands Plasma one more script that sets every
// desktop of those screens to a copy of it. Plasma gives a scaled screen's
// place in its logical pixels; its picture is composed in the monitor's
// device pixels, and Plasma fits it to the screen. A monitor no desktop
// covers is not set; a desktop on no monitor is logged.
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"
#include "platform/desktop/per_monitor_setting.hpp"

namespace tovanel {

// A Plasma desktop: its screen's number and that screen's rectangle.
struct PlasmaDesktop {
  int screen = 0;
  ScreenBounds rect;
  friend bool operator==(const PlasmaDesktop&, const PlasmaDesktop&) = default;
};

// Where `screen`, as Plasma gives it, lies among the monitors in their own
// pixels. On X a screen of a scaled monitor is smaller than it by the scale,
// its place kept or divided by the scale too: that screen is the monitor.
// Any other screen is taken as it is (on Wayland both are logical).
ScreenBounds plasma_screen_pixels(const ScreenBounds& screen,
                                  const std::vector<NativeMonitor>& monitors);

// The script for org.kde.PlasmaShell.evaluateScript that prints every
// desktop with its screen, and what it printed read back.
std::string plasma_desktops_script();
Result<std::vector<PlasmaDesktop>, std::string> parse_plasma_desktops(std::string_view printed);

// A screen and the file:// URI of the picture its desktops are to show.
struct PlasmaScreenPicture {
  PlasmaDesktop screen;
  std::string uri;
};

// The script that sets every desktop of each given screen, while the screen
// still has the rectangle given, to the screen's picture. Every value from
// outside is written into it as a JSON literal, never as raw text. What it
// prints, read back: whether each screen's desktops were set.
std::string plasma_wallpaper_script(const std::vector<PlasmaScreenPicture>& pictures);
Result<std::vector<bool>, std::string> parse_plasma_set(std::string_view printed,
                                                        std::size_t count);

using PlasmaOptions = PerMonitorOptions;

class PlasmaWallpaper final : public PerMonitorSetting {
 public:
  using PerMonitorSetting::PerMonitorSetting;

  std::vector<DesktopError> publish(const std::vector<MonitorPicture>& monitors) override;

 private:
  // The copy each screen's desktops show, by screen.
  std::map<int, std::string> shown_;
};

}  // namespace tovanel
