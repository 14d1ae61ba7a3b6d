/*
 * Chooses a native monitor for each wallpaper assignment and drives a desktop's session to set the
 * pictures. Both ways of applying tell the session of the pictures through prepare, set them one
 * by one up to the first failure, then publish once. The same matching serves prepare and the
 * setting loop, and both work on one list of monitors read at the start.
 */
#include "platform/desktop/monitor_assignment.hpp"

#include <cstdint>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "common/text_escapes.hpp"

namespace tovanel {

namespace fs = std::filesystem;

// The overload with an error code does not throw; a path whose status cannot be read, for lack of
// permission say, counts as missing, as does a link to nothing.
bool path_exists(const fs::path& path) {
  std::error_code error;
  const auto status = fs::status(path, error);
  return !error && fs::exists(status);
}

Result<void, DesktopError> apply_monitor_wallpapers(
    const std::vector<MonitorWallpaperAssignment>& assignments,
    const MonitorSessionOpener& open_session) {
  if (assignments.empty()) return std::unexpected(DesktopError{std::string(kNoAssignments), {}});
  for (const auto& assignment : assignments) {
    if (!path_exists(assignment.image)) {
      return std::unexpected(
          DesktopError{std::string(kAssignmentFileMissing) + assignment.image.string(), {}});
    }
  }
  auto session = TRY(open_session());
  auto monitors = TRY((session)->monitors());
  if (monitors.empty()) {
    return std::unexpected(DesktopError{std::string(kNoAttachedMonitors), {}});
  }
  // An assignment without a match is left out here without an error; the loop below meets it again
  // and reports it.
  session->prepare(pictures_per_monitor(assignments, monitors));
  Result<void, DesktopError> outcome;
  for (const auto& assignment : assignments) {
    const auto chosen = match_native_monitor(assignment, monitors);
    if (!chosen) {
      outcome = std::unexpected(chosen.error());
      break;
    }
    // The index is valid only for the list that was matched against, so the monitors must not be
    // read again between the two.
    const NativeMonitor& monitor = (monitors)[*chosen];
    if (auto set = (session)->set_wallpaper(monitor, assignment.image); !set) {
      outcome = std::unexpected(wallpaper_not_set(monitor, std::move(set.error())));
      break;
    }
  }
  auto published = (session)->publish();
  // An assignment's failure takes precedence over publishing's. If the second of three assignments
  // fails, the first is still published, the third is not tried, and the second's error is
  // returned even when publish fails too.
  if (!outcome) return outcome;
  return published;
}

// The caller owns the session and supplies the list. With an empty list nothing is set, but
// publish still runs and its outcome is the result.
Result<void, DesktopError> set_on_every_monitor(MonitorWallpaperSession& session,
                                                const std::vector<NativeMonitor>& monitors,
                                                const fs::path& image) {
  std::vector<std::pair<NativeMonitor, fs::path>> pictures;
  for (const auto& monitor : monitors) pictures.emplace_back(monitor, image);
  session.prepare(pictures);
  Result<void, DesktopError> outcome;
  for (const auto& monitor : monitors) {
    if (auto set = session.set_wallpaper(monitor, image); !set) {
      outcome = std::unexpected(wallpaper_not_set(monitor, std::move(set.error())));
      break;
    }
  }
  auto published = session.publish();
  if (!outcome) return outcome;
  return published;
}

Result<std::size_t, DesktopError> match_native_monitor(const MonitorWallpaperAssignment& assignment,
                                                       const std::vector<NativeMonitor>& monitors) {
  const auto same_size = [&](const NativeMonitor& m) {
    // Both sides are widened to 64 bits, so the comparison holds even if their integer types
    // differ.
    return std::int64_t{m.width} == std::int64_t{assignment.width} &&
           std::int64_t{m.height} == std::int64_t{assignment.height};
  };
  const auto off_by = [](std::int32_t a, std::int32_t b) {
    // The difference of two 32-bit positions may not fit in 32 bits: 2147483647 - (-1) would
    // overflow, so it is taken in 64.
    return std::llabs(std::int64_t{a} - std::int64_t{b});
  };
  // Each rule gets a pass of its own over the whole list, so a strong match late in the list beats
  // a weak one early: if monitor 0 has the same rectangle but monitor 1 the same device path, the
  // result is 1.
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (monitors[i].device_path == assignment.device_path) return i;
  }
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const auto& m = monitors[i];
    if (m.left == assignment.left && m.top == assignment.top && same_size(m)) return i;
  }
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const auto& m = monitors[i];
    // Only the position has slack. An assignment at left 1920 still matches a monitor at 1921, but
    // not one at 1923, and a width of 1919 instead of 1920 rules the monitor out.
    if (same_size(m) && off_by(m.left, assignment.left) <= 2 &&
        off_by(m.top, assignment.top) <= 2) {
      return i;
    }
  }
  return std::unexpected(DesktopError{
      fmt::format("failed to match monitor assignment id={} rect=({}, {}, {}x{}) to native "
                  "monitor inventory: {}",
                  assignment.device_path, assignment.left, assignment.top, assignment.width,
                  assignment.height, describe_native_monitors(monitors)),
      {}});
}

std::string describe_native_monitors(const std::vector<NativeMonitor>& monitors) {
  std::string out = "[";
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const auto& m = monitors[i];
    if (i > 0) out += ", ";
    out += fmt::format(
        "NativeMonitor {{ device_path: \"{}\", left: {}, top: {}, width: {}, height: {} }}",
        backslash_escaped(m.device_path, kQuotedTextEscaping), m.left, m.top, m.width, m.height);
  }
  out += "]";
  return out;
}

DesktopError wallpaper_not_set(const NativeMonitor& monitor, std::string cause,
                               DesktopFault fault) {
  // The last field repeats the monitor and its rectangle without the sentence around them.
  return DesktopError{
      fmt::format("failed to set wallpaper for monitor {} rect=({}, {}, {}x{})",
                  monitor.device_path, monitor.left, monitor.top, monitor.width, monitor.height),
      std::move(cause), fault,
      fmt::format("{} ({}, {}, {}x{})", monitor.device_path, monitor.left, monitor.top,
                  monitor.width, monitor.height)};
}

DesktopError wallpaper_not_set(const NativeMonitor& monitor, const DesktopError& cause) {
  // Passing the fault as a third argument selects the overload above; this one takes only two.
  return wallpaper_not_set(monitor, text(cause), cause.fault);
}

std::optional<NativeMonitor> main_native_monitor(const std::vector<NativeMonitor>& monitors) {
  for (const auto& monitor : monitors) {
    if (monitor.primary == true) return monitor;
  }
  for (const auto& monitor : monitors) {
    // Reached only when no monitor is marked primary: with monitors at (1920, 0) and (0, 0), the
    // second is chosen.
    if (monitor.left == 0 && monitor.top == 0) return monitor;
  }
  if (monitors.empty()) return std::nullopt;
  return monitors.front();
}

std::vector<std::pair<NativeMonitor, std::filesystem::path>> pictures_per_monitor(
    const std::vector<MonitorWallpaperAssignment>& assignments,
    const std::vector<NativeMonitor>& monitors) {
  std::vector<std::pair<NativeMonitor, std::filesystem::path>> pictures;
  for (const auto& assignment : assignments) {
    const auto index = match_native_monitor(assignment, monitors);
    if (!index) continue;
    const NativeMonitor& monitor = monitors[*index];
    // A later assignment for the same monitor replaces an earlier one.
    std::erase_if(pictures, [&](const auto& p) { return p.first == monitor; });
    // The replacement goes to the end, so the order is that of each monitor's last assignment: A
    // with picture 1, B with 2, then A with 3 gives B with 2, A with 3.
    pictures.emplace_back(monitor, assignment.image);
  }
  return pictures;
}

}  // namespace tovanel
