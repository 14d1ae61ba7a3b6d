/*
 * Builds the sorted, numbered monitor list from the desktop's own listing, or from the shell's
 * when that fails or is empty. Both paths fill the same MonitorSummary fields, keep the source
 * position in native_index, sort, and then number, so logical_index follows the layout from left
 * to right. The page command turns the same list into JSON.
 */
#include "wallpaper/monitor_inventory.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "common/command_error.hpp"
#include "common/failure_of.hpp"
#include "common/result.hpp"

namespace tovanel {

namespace {

// Clamps before narrowing, so a negative size becomes 0 instead of wrapping to a huge number.
std::uint32_t size_of(std::int64_t value) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, UINT32_MAX));
}

void sort_by_position(std::vector<MonitorSummary>& monitors) {
  std::stable_sort(monitors.begin(), monitors.end(), [](const auto& a, const auto& b) {
    return a.left != b.left ? a.left < b.left : a.top < b.top;
  });
}

// The shell reports the primary monitor as a separate value, so it is matched to its list entry by
// name, position and size together.
std::string identity_key(const MonitorInfo& monitor) {
  return fmt::format("{}:{}:{}:{}:{}", monitor.name, monitor.x, monitor.y, monitor.width,
                     monitor.height);
}

Result<std::vector<MonitorSummary>, CommandError> shell_inventory(Shell& shell) {
  const auto failed = [] { return std::unexpected(CommandError(kMonitorLoadFailed)); };
  auto listed = shell.monitors();
  if (!listed) return failed();
  auto primary = shell.primary_monitor();
  if (!primary) return failed();
  // Stays empty when the shell names no primary monitor; an empty optional equals no string, so no
  // entry is then marked primary.
  const std::optional<std::string> primary_key =
      *primary ? std::optional(identity_key(**primary)) : std::nullopt;
  std::vector<MonitorSummary> monitors;
  for (std::size_t i = 0; i < listed->size(); ++i) {
    const MonitorInfo& shown = (*listed)[i];
    MonitorSummary monitor;
    monitor.width = size_of(shown.width);
    monitor.height = size_of(shown.height);
    monitor.device_path =
        fmt::format("monitor:{}:{}:{}:{}", shown.x, shown.y, monitor.width, monitor.height);
    // An unnamed monitor is numbered by its place in the shell's list, as the sort comes later.
    // The desktop path names its monitors after sorting.
    monitor.display_name = shown.name.empty() ? fmt::format("Monitor {}", i + 1) : shown.name;
    monitor.native_index = static_cast<std::uint32_t>(i);
    monitor.left = shown.x;
    monitor.top = shown.y;
    monitor.orientation = monitor_orientation(monitor.width, monitor.height);
    monitor.is_primary = primary_key == identity_key(shown);
    monitors.push_back(std::move(monitor));
  }
  sort_by_position(monitors);
  // Must follow the sort: monitors listed at x 1920 and x 0 get the numbers 2 and 1.
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    monitors[i].logical_index = static_cast<std::uint32_t>(i + 1);
  }
  return monitors;
}

}  // namespace

std::string monitor_orientation(std::uint32_t width, std::uint32_t height) {
  if (width < height) return "portrait";
  if (width == height) return "square";
  return "landscape";
}

Result<std::vector<MonitorSummary>, CommandError> load_monitor_inventory(AppContext& app) {
  // The desktop's failure is not the caller's: the shell's list stands in.
  auto native = app.desktop.list_attached_monitors();
  if (!native || native->empty()) return shell_inventory(app.shell);
  std::vector<MonitorSummary> monitors;
  for (std::size_t i = 0; i < native->size(); ++i) {
    const NativeMonitor& found = (*native)[i];
    MonitorSummary monitor;
    monitor.device_path = found.device_path;
    monitor.native_index = static_cast<std::uint32_t>(i);
    monitor.left = found.left;
    monitor.top = found.top;
    monitor.width = size_of(found.width);
    monitor.height = size_of(found.height);
    monitor.orientation = monitor_orientation(monitor.width, monitor.height);
    // When the desktop doesn't say which monitor is primary, the one at the origin (0, 0) counts
    // as such.
    monitor.is_primary = found.primary.value_or(found.left == 0 && found.top == 0);
    monitors.push_back(std::move(monitor));
  }
  sort_by_position(monitors);
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    monitors[i].logical_index = static_cast<std::uint32_t>(i + 1);
    monitors[i].display_name = fmt::format("Monitor {}", i + 1);
  }
  return monitors;
}

Result<JsonText, CommandError> load_monitor_summaries(AppContext& app) {
  auto monitors = TRY(load_monitor_inventory(app));
  return JsonText{monitor_list_json(monitors)};
}

}  // namespace tovanel
