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

namespace tovanel {

struct PlasmaPicture {
  NativeMonitor monitor;
  // The file:// URI Plasma is to show.
  std::string uri;
};

// The script for org.kde.PlasmaShell.evaluateScript. Every value from outside
// is written into it as a JSON literal, never as raw text.
std::string plasma_wallpaper_script(const std::vector<PlasmaPicture>& pictures);

struct PlasmaOptions {
  // The copies Plasma is pointed at.
  std::filesystem::path state_folder;
  // The session bus; none: the one of this session.
  std::optional<std::string> bus_address;
  std::function<void(std::string_view)> log;
};

class PlasmaWallpaper final : public DesktopWallpaper {
 public:
  PlasmaWallpaper(std::unique_ptr<DesktopWallpaper> root, PlasmaOptions options)
      : root_(std::move(root)), options_(std::move(options)) {}

  std::expected<std::vector<NativeMonitor>, DesktopError> list_attached_monitors() override;
  std::expected<void, DesktopError> apply_monitor_wallpapers(
      const std::vector<MonitorWallpaperAssignment>& assignments) override;
  // The program's own record, whatever Plasma shows.
  std::expected<std::optional<std::filesystem::path>, DesktopError> current_wallpaper_path()
      override;
  std::expected<void, DesktopError> set_wallpaper_all_monitors(
      const std::filesystem::path& image) override;

  // One error per monitor that was not set.
  std::vector<DesktopError> publish(
      const std::vector<std::pair<NativeMonitor, std::filesystem::path>>& pictures);

 private:
  std::unique_ptr<DesktopWallpaper> root_;
  PlasmaOptions options_;
  // The copy each monitor's desktop shows, by device path.
  std::map<std::string, std::string> shown_;
};

}  // namespace tovanel
