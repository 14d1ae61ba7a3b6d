#pragma once
// A desktop that keeps a picture per monitor in a setting of its own: the root
// window is set first, then the desktop's setting is pointed at each monitor's
// picture. Such a desktop covers the root window, so a monitor whose setting
// failed shows no new picture: each is logged with its cause, and the call
// fails with the first.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/desktop/desktop_wallpaper.hpp"

namespace tovanel {

struct PerMonitorOptions {
  // The copies the desktop's setting names.
  std::filesystem::path state_folder;
  // The session bus; none: the one of this session.
  std::optional<std::string> bus_address;
  std::function<void(std::string_view)> log;
};

class PerMonitorSetting : public DesktopWallpaper {
 public:
  PerMonitorSetting(std::unique_ptr<DesktopWallpaper> root, PerMonitorOptions options)
      : root_(std::move(root)), options_(std::move(options)) {}

  std::expected<std::vector<NativeMonitor>, DesktopError> list_attached_monitors() override;
  std::expected<void, DesktopError> apply_monitor_wallpapers(
      const std::vector<MonitorWallpaperAssignment>& assignments) override;
  // The program's own record, whatever the desktop shows.
  std::expected<std::optional<std::filesystem::path>, DesktopError> current_wallpaper_path()
      override;
  std::expected<void, DesktopError> set_wallpaper_all_monitors(
      const std::filesystem::path& image) override;

  // Points each monitor of `pictures` at its picture; one error per monitor
  // that was not set. `monitors` are all the attached ones.
  virtual std::vector<DesktopError> publish(
      const std::vector<NativeMonitor>& monitors,
      const std::vector<std::pair<NativeMonitor, std::filesystem::path>>& pictures) = 0;

 protected:
  const PerMonitorOptions& options() const { return options_; }

 private:
  std::expected<void, DesktopError> report(std::vector<DesktopError> errors) const;

  std::unique_ptr<DesktopWallpaper> root_;
  PerMonitorOptions options_;
};

}  // namespace tovanel
