#pragma once
// A desktop session the program cannot put a wallpaper on: the monitors are
// still listed where the compositor tells them, and every change fails with
// one message that names the session ("no wallpaper setter for this desktop
// session (wayland, sway)").
#include <string>

#include "common/result.hpp"
#include "platform/desktop/composed_wallpaper.hpp"

namespace tovanel {

class NoWallpaperSetter final : public DesktopWallpaper {
 public:
  NoWallpaperSetter(MonitorLister monitors, std::string message)
      : monitors_(std::move(monitors)), message_(std::move(message)) {}

  Result<std::vector<NativeMonitor>, DesktopError> list_attached_monitors() override {
    return monitors_();
  }
  Result<void, DesktopError> apply_monitor_wallpapers(
      const std::vector<MonitorWallpaperAssignment>&) override {
    return std::unexpected(DesktopError{message_, {}});
  }
  // Nothing the desktop shows was set by the program.
  Result<std::optional<std::filesystem::path>, DesktopError> current_wallpaper_path() override {
    return std::nullopt;
  }
  Result<void, DesktopError> set_wallpaper_all_monitors(const std::filesystem::path&) override {
    return std::unexpected(DesktopError{message_, {}});
  }

 private:
  MonitorLister monitors_;
  std::string message_;
};

}  // namespace tovanel
