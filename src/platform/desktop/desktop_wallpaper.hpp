#pragma once
// The desktop's wallpaper as the program drives it: the attached monitors, a
// picture for each of several monitors, the picture the main monitor shows and
// one picture for the whole desktop. Each kind of desktop has an
// implementation of its own; make_desktop_facilities picks one.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovanel {

// One monitor as the desktop knows it. Lists keep the desktop's order, and
// width and height are always above 0 in them.
struct NativeMonitor {
  std::string device_path;
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  // The connectors the monitor shows on, by name ("DP-1"), where the desktop
  // tells them: desktops that keep settings per connector find it by these. A
  // monitor made by the user may have none.
  std::vector<std::string> outputs{};
  friend bool operator==(const NativeMonitor&, const NativeMonitor&) = default;
};

// One wanted wallpaper: the monitor by device path and by the rectangle the
// caller knows for it.
struct MonitorWallpaperAssignment {
  std::string device_path;
  std::filesystem::path image;
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A failure: the message callers log or show, and what the system said, if
// anything. As text an error is its message alone.
struct DesktopError {
  std::string message;
  std::optional<std::string> cause;
  friend bool operator==(const DesktopError&, const DesktopError&) = default;
};

// The messages callers and pages know. They name the program's first desktop
// interface; the texts stay so that logs read the same everywhere.
inline constexpr std::string_view kNoDesktopConnection =
    "failed to create IDesktopWallpaper instance";
inline constexpr std::string_view kMonitorCountFailed = "failed to count monitors";
inline constexpr std::string_view kMonitorPathFailed = "failed to load monitor path at index ";
inline constexpr std::string_view kNoAssignments = "no monitor wallpaper assignments were provided";
inline constexpr std::string_view kAssignmentFileMissing =
    "monitor wallpaper file does not exist: ";
inline constexpr std::string_view kNoAttachedMonitors =
    "IDesktopWallpaper returned no attached monitors";
inline constexpr std::string_view kCurrentWallpaperFailed = "failed to get current wallpaper path";
inline constexpr std::string_view kDesktopImageMissing = "바탕화면 이미지 파일이 없습니다: ";
// What was drawn could not be shown: the desktop's own settings refused it.
inline constexpr std::string_view kPublishFailed = "failed to publish the desktop wallpaper";

class DesktopWallpaper {
 public:
  virtual ~DesktopWallpaper() = default;

  virtual std::expected<std::vector<NativeMonitor>, DesktopError> list_attached_monitors() = 0;

  // Checks every image first: a missing one sets nothing. Then each
  // assignment in order goes to its monitor; at the first that fails, the
  // monitors before it keep their new picture. A later assignment for the
  // same monitor replaces an earlier one.
  virtual std::expected<void, DesktopError> apply_monitor_wallpapers(
      const std::vector<MonitorWallpaperAssignment>& assignments) = 0;

  // The picture of the monitor at (0, 0), else of the first monitor; none when
  // there is no monitor, or the desktop shows something the program did not set.
  virtual std::expected<std::optional<std::filesystem::path>, DesktopError>
  current_wallpaper_path() = 0;

  // One picture over every monitor.
  virtual std::expected<void, DesktopError> set_wallpaper_all_monitors(
      const std::filesystem::path& image) = 0;
};

}  // namespace tovanel
