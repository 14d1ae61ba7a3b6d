#pragma once
// KDE Plasma draws each screen's desktop from its own containment settings.
// This backend publishes the root window as ever and then hands Plasma one
// script that gives each desktop the monitor its screen overlaps most (Qt's
// screens need not line up with RandR's monitors: one screen may span two, or
// be scaled) and sets it to a copy of that monitor's picture. A monitor that
// no desktop took is not set; a desktop that took no monitor is logged.
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/desktop_wallpaper.hpp"
#include "platform/desktop/per_monitor_setting.hpp"

namespace tovanel {

// One attached monitor and the file:// URI Plasma is to show on it; none:
// its desktops keep what they show.
struct PlasmaMonitor {
  NativeMonitor monitor;
  std::optional<std::string> uri;
};

// The script for org.kde.PlasmaShell.evaluateScript, over every attached
// monitor. Every value from outside is written into it as a JSON literal,
// never as raw text.
std::string plasma_wallpaper_script(const std::vector<PlasmaMonitor>& monitors);

// What the script printed: which monitors a desktop went to, by position in
// the script's list, and the desktops that went to none ("screen 1
// rect=(0, 0, 800x600)").
struct PlasmaMatch {
  std::vector<bool> matched;
  std::vector<std::string> unmatched_desktops;
};
std::expected<PlasmaMatch, std::string> parse_plasma_match(std::string_view printed,
                                                           std::size_t monitor_count);

using PlasmaOptions = PerMonitorOptions;

class PlasmaWallpaper final : public PerMonitorSetting {
 public:
  using PerMonitorSetting::PerMonitorSetting;

  // One error per monitor that was not set.
  std::vector<DesktopError> publish(
      const std::vector<NativeMonitor>& monitors,
      const std::vector<std::pair<NativeMonitor, std::filesystem::path>>& pictures) override;

 private:
  // The copy each monitor's desktop shows, by device path.
  std::map<std::string, std::string> shown_;
};

}  // namespace tovanel
