#pragma once
// A desktop that draws its background surface by surface from settings of
// its own: the root window is set first, then the desktop's settings are
// pointed at each surface's picture, composed of the monitors it covers.
// Such a desktop covers the root window where it draws, so a monitor whose
// setting failed shows no new picture: each is logged with its cause, and
// the call fails with the first.
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"
#include "platform/desktop/surface_composition.hpp"

namespace tovanel {

struct PerMonitorOptions {
  // The copies the desktop's setting names.
  std::filesystem::path state_folder;
  // The session bus; none: the one of this session.
  std::optional<std::string> bus_address;
  std::function<void(std::string_view)> log;
};

// An attached monitor, the picture it shows as far as this program knows
// (none: it has set none there, or the file is gone), and whether the call
// at hand set it.
struct MonitorPicture {
  NativeMonitor monitor;
  std::optional<std::filesystem::path> picture;
  bool asked = false;
};

// The monitors set by the call at hand that `surface` covers, in part or
// whole, as positions in `monitors`.
std::vector<std::size_t> asked_on(const ScreenBounds& surface,
                                  const std::vector<MonitorPicture>& monitors);

class PerMonitorSetting : public DesktopWallpaper {
 public:
  PerMonitorSetting(std::unique_ptr<DesktopWallpaper> root, PerMonitorOptions options)
      : root_(std::move(root)), options_(std::move(options)) {}

  Result<std::vector<NativeMonitor>, DesktopError> list_attached_monitors() override;
  Result<void, DesktopError> apply_monitor_wallpapers(
      const std::vector<MonitorWallpaperAssignment>& assignments) override;
  // The program's own record, whatever the desktop shows.
  Result<std::optional<std::filesystem::path>, DesktopError> current_wallpaper_path() override;
  Result<void, DesktopError> set_wallpaper_all_monitors(
      const std::filesystem::path& image) override;

  // Points each surface at its picture; one error for each asked monitor
  // that does not show its new one. `monitors` are all the attached ones.
  virtual std::vector<DesktopError> publish(const std::vector<MonitorPicture>& monitors) = 0;

 protected:
  const PerMonitorOptions& options() const { return options_; }
  // The picture of `surface` as a file for the desktop's setting (see
  // write_surface_picture).
  Result<std::filesystem::path, std::string> surface_picture(
      const ScreenBounds& surface, const std::vector<MonitorPicture>& monitors,
      std::string_view prefix) const;

 private:
  // Remembers the pictures `pictures` puts on their monitors, then publishes
  // every attached monitor with what it shows.
  Result<void, DesktopError> show(
      const std::vector<NativeMonitor>& attached,
      const std::vector<std::pair<NativeMonitor, std::filesystem::path>>& pictures);
  Result<void, DesktopError> report(std::vector<DesktopError> errors) const;

  std::unique_ptr<DesktopWallpaper> root_;
  PerMonitorOptions options_;
  // The picture each monitor was last given, by device path: a surface
  // covering several monitors is composed of them all.
  std::map<std::string, std::filesystem::path> given_;
};

}  // namespace tovanel
