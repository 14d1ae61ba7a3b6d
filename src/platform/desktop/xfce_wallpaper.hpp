#pragma once
// XFCE's desktop draws each monitor from its own settings, the xfce4-desktop
// channel of xfconf: /backdrop/screen0/monitor<output>/workspace<N>/last-image.
// This backend publishes the root window as ever and then points every
// workspace of each monitor at a copy of its picture. A desktop that does not
// answer is logged per monitor; the root window's result stands.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/desktop_wallpaper.hpp"

namespace tovanel {

// Whether an output name may go into an xfconf property name: letters, digits,
// "-", "_" and "." only.
bool plain_output_name(std::string_view name);

struct XfceOptions {
  // The copies the channel names.
  std::filesystem::path state_folder;
  // The session bus; none: the one of this session.
  std::optional<std::string> bus_address;
  std::function<void(std::string_view)> log;
};

class XfceWallpaper final : public DesktopWallpaper {
 public:
  XfceWallpaper(std::unique_ptr<DesktopWallpaper> root, XfceOptions options)
      : root_(std::move(root)), options_(std::move(options)) {}

  std::expected<std::vector<NativeMonitor>, DesktopError> list_attached_monitors() override;
  std::expected<void, DesktopError> apply_monitor_wallpapers(
      const std::vector<MonitorWallpaperAssignment>& assignments) override;
  // The program's own record, whatever XFCE shows.
  std::expected<std::optional<std::filesystem::path>, DesktopError> current_wallpaper_path()
      override;
  std::expected<void, DesktopError> set_wallpaper_all_monitors(
      const std::filesystem::path& image) override;

  // Points each monitor's workspaces at a copy of its picture; one error per
  // monitor that was not set.
  std::vector<DesktopError> publish(
      const std::vector<std::pair<NativeMonitor, std::filesystem::path>>& pictures);

 private:
  std::unique_ptr<DesktopWallpaper> root_;
  XfceOptions options_;
};

}  // namespace tovanel
