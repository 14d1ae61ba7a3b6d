#include "platform/desktop/per_monitor_setting.hpp"

#include "common/failure_of.hpp"
#include "platform/desktop/monitor_assignment.hpp"

namespace tovanel {

namespace fs = std::filesystem;

std::expected<std::vector<NativeMonitor>, DesktopError>
PerMonitorSetting::list_attached_monitors() {
  return root_->list_attached_monitors();
}

std::expected<void, DesktopError> PerMonitorSetting::apply_monitor_wallpapers(
    const std::vector<MonitorWallpaperAssignment>& assignments) {
  auto root = root_->apply_monitor_wallpapers(assignments);
  if (!root) return root;
  auto monitors = root_->list_attached_monitors();
  if (!monitors) return failure_of(monitors);
  return report(publish(*monitors, pictures_per_monitor(assignments, *monitors)));
}

std::expected<std::optional<fs::path>, DesktopError> PerMonitorSetting::current_wallpaper_path() {
  return root_->current_wallpaper_path();
}

std::expected<void, DesktopError> PerMonitorSetting::set_wallpaper_all_monitors(
    const fs::path& image) {
  auto root = root_->set_wallpaper_all_monitors(image);
  if (!root) return root;
  auto monitors = root_->list_attached_monitors();
  if (!monitors) return failure_of(monitors);
  std::vector<std::pair<NativeMonitor, fs::path>> pictures;
  for (const auto& monitor : *monitors) pictures.emplace_back(monitor, image);
  return report(publish(*monitors, pictures));
}

std::expected<void, DesktopError> PerMonitorSetting::report(
    std::vector<DesktopError> errors) const {
  if (options_.log) {
    for (const auto& error : errors) {
      options_.log(error.message + (error.cause ? ": " + *error.cause : ""));
    }
  }
  if (errors.empty()) return {};
  return std::unexpected(std::move(errors.front()));
}

}  // namespace tovanel
