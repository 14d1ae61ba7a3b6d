/*
 * Carries out a change in two stages. The root backend goes first, and when it succeeds show()
 * merges the new pictures into given_, marks the monitors the call concerns and hands the whole
 * attached set to the derived class's publish(). report() then folds the errors that come back
 * into one result. given_ outlives the call, so a later change to one monitor can still be
 * composed with its neighbour's earlier picture.
 */
#include "platform/desktop/per_monitor_setting.hpp"

#include <algorithm>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "platform/desktop/monitor_assignment.hpp"

namespace tovanel {

namespace fs = std::filesystem;

std::vector<std::size_t> asked_on(const ScreenBounds& surface,
                                  const std::vector<MonitorPicture>& monitors) {
  std::vector<std::size_t> asked;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (monitors[i].asked && overlap(surface, monitor_bounds(monitors[i].monitor))) {
      asked.push_back(i);
    }
  }
  return asked;
}

Result<std::vector<NativeMonitor>, DesktopError> PerMonitorSetting::list_attached_monitors() {
  return root_->list_attached_monitors();
}

Result<void, DesktopError> PerMonitorSetting::apply_monitor_wallpapers(
    const std::vector<MonitorWallpaperAssignment>& assignments) {
  // A root failure returns before given_ is touched, so the record keeps the pictures from before
  // the call.
  auto root = root_->apply_monitor_wallpapers(assignments);
  if (!root) return root;
  auto monitors = TRY(root_->list_attached_monitors());
  return show(monitors, pictures_per_monitor(assignments, monitors));
}

Result<std::optional<fs::path>, DesktopError> PerMonitorSetting::current_wallpaper_path() {
  return root_->current_wallpaper_path();
}

Result<void, DesktopError> PerMonitorSetting::set_wallpaper_all_monitors(const fs::path& image) {
  auto root = root_->set_wallpaper_all_monitors(image);
  if (!root) return root;
  auto monitors = TRY(root_->list_attached_monitors());
  std::vector<std::pair<NativeMonitor, fs::path>> pictures;
  for (const auto& monitor : monitors) pictures.emplace_back(monitor, image);
  return show(monitors, pictures);
}

Result<void, DesktopError> PerMonitorSetting::show(
    const std::vector<NativeMonitor>& attached,
    const std::vector<std::pair<NativeMonitor, fs::path>>& pictures) {
  // Recorded before publishing and kept even if that fails, so the next call composes with the
  // picture last asked for.
  for (const auto& [monitor, image] : pictures) given_[monitor.device_path] = image;
  std::vector<MonitorPicture> monitors;
  for (const auto& monitor : attached) {
    MonitorPicture entry{monitor, std::nullopt, false};
    // Compares the whole monitor, while given_ is looked up by device path alone: a monitor can
    // have a remembered picture without being asked.
    entry.asked = std::ranges::any_of(pictures, [&](const auto& p) { return p.first == monitor; });
    if (const auto given = given_.find(monitor.device_path);
        given != given_.end() && path_exists(given->second)) {
      entry.picture = given->second;
    }
    monitors.push_back(std::move(entry));
  }
  return report(publish(monitors));
}

Result<fs::path, std::string> PerMonitorSetting::surface_picture(
    const ScreenBounds& surface, const std::vector<MonitorPicture>& monitors,
    std::string_view prefix) const {
  // The two lists run in step: pictures[i] belongs to natives[i], and an empty entry marks a
  // monitor without a known picture.
  std::vector<NativeMonitor> natives;
  std::vector<std::optional<fs::path>> pictures;
  for (const auto& entry : monitors) {
    natives.push_back(entry.monitor);
    pictures.push_back(entry.picture);
  }
  return write_surface_picture(surface, natives, pictures, options_.state_folder, prefix);
}

Result<void, DesktopError> PerMonitorSetting::report(std::vector<DesktopError> errors) const {
  // The log gets each error, the caller just the first, so the order publish() reports them in
  // decides what the caller sees.
  if (options_.log) {
    for (const auto& error : errors) options_.log(text(error));
  }
  if (errors.empty()) return {};
  return std::unexpected(std::move(errors.front()));
}

}  // namespace tovanel
