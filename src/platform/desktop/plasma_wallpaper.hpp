#pragma once
// KDE Plasma draws each screen's desktop from its own containment settings.
// This backend publishes the root window as ever and then hands Plasma one
// script that sets each desktop whose screen matches a monitor's rectangle to
// a copy of that monitor's picture. A Plasma that does not answer is logged
// per monitor; the root window's result stands.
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

struct PlasmaPicture {
  NativeMonitor monitor;
  // The file:// URI Plasma is to show.
  std::string uri;
};

// The script for org.kde.PlasmaShell.evaluateScript. Every value from outside
// is written into it as a JSON literal, never as raw text.
std::string plasma_wallpaper_script(const std::vector<PlasmaPicture>& pictures);

using PlasmaOptions = PerMonitorOptions;

class PlasmaWallpaper final : public PerMonitorSetting {
 public:
  using PerMonitorSetting::PerMonitorSetting;

  // One error per monitor that was not set.
  std::vector<DesktopError> publish(
      const std::vector<std::pair<NativeMonitor, std::filesystem::path>>& pictures) override;

 private:
  // The copy each monitor's desktop shows, by device path.
  std::map<std::string, std::string> shown_;
};

}  // namespace tovanel
