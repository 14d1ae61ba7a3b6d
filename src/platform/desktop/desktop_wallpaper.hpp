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
#include <utility>
#include <vector>

#include "common/error_text.hpp"
#include "common/result.hpp"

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
  // Whether this is the primary monitor, where the desktop says; none: it
  // does not say, and the monitor at (0, 0) stands for it.
  std::optional<bool> primary{};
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

// What went wrong, where a backend can tell: callers say what to do about it.
enum class DesktopFault {
  // Nothing more is known than the message and its cause.
  Unknown,
  // The desktop's settings service is not on the session bus (xfconfd), or
  // there is no session bus.
  SettingsServiceMissing,
  // The settings store took a value and then kept the old one (dconf
  // without its service, or unable to write its database).
  SettingsNotKept,
  // The desktop's shell, whose settings are set through it, is not running
  // (plasmashell).
  ShellMissing,
  // The desktop covers the monitor but draws none of the picture there.
  NotDrawnByDesktop,
  // The desktop's lock screen shows a picture of its own, which no setting
  // of this program reaches.
  LockScreenOwnPicture,
};

// A failure: the message callers log or show, and what the system said, if
// anything. text() (common/error_text.hpp) gives both.
struct DesktopError {
  std::string message;
  std::optional<std::string> cause{};
  DesktopFault fault = DesktopFault::Unknown;
  // The monitor a per-monitor failure is about, as "xrandr:DP-1 (0, 0,
  // 1920x1080)"; none for the others.
  std::optional<std::string> monitor{};
  friend bool operator==(const DesktopError&, const DesktopError&) = default;
};

// `message` for a failure whose cause is `inner` in full; what went wrong and
// the monitor stay the inner failure's.
inline DesktopError failed_because(std::string message, const DesktopError& inner) {
  return DesktopError{std::move(message), text(inner), inner.fault, inner.monitor};
}

// The messages callers and pages know.
inline constexpr std::string_view kNoDesktopConnection =
    "cannot reach the desktop's display server";
inline constexpr std::string_view kMonitorCountFailed = "failed to count monitors";
inline constexpr std::string_view kMonitorPathFailed = "failed to load monitor path at index ";
inline constexpr std::string_view kNoAssignments = "no monitor wallpaper assignments were provided";
inline constexpr std::string_view kAssignmentFileMissing =
    "monitor wallpaper file does not exist: ";
inline constexpr std::string_view kNoAttachedMonitors = "the desktop reported no attached monitors";
inline constexpr std::string_view kCurrentWallpaperFailed = "failed to get current wallpaper path";
inline constexpr std::string_view kDesktopImageMissing = "바탕화면 이미지 파일이 없습니다: ";
// What was drawn could not be shown: the desktop's own settings refused it.
inline constexpr std::string_view kPublishFailed = "failed to publish the desktop wallpaper";

// Implemented by RootWindowWallpaper, ComposedWallpaper, SwaybgWallpaper,
// XfceWallpaper and PlasmaWallpaper (over PerMonitorSetting) and
// NoWallpaperSetter, each in its own file here; tests use RecordingDesktop
// (tests/fakes).
class DesktopWallpaper {
 public:
  virtual ~DesktopWallpaper() = default;

  virtual Result<std::vector<NativeMonitor>, DesktopError> list_attached_monitors() = 0;

  // Checks every image first: a missing one sets nothing. Then each
  // assignment in order goes to its monitor; at the first that fails, the
  // monitors before it keep their new picture. A later assignment for the
  // same monitor replaces an earlier one.
  virtual Result<void, DesktopError> apply_monitor_wallpapers(
      const std::vector<MonitorWallpaperAssignment>& assignments) = 0;

  // The picture of the monitor at (0, 0), else of the first monitor; none when
  // there is no monitor, or the desktop shows something the program did not set.
  virtual Result<std::optional<std::filesystem::path>, DesktopError> current_wallpaper_path() = 0;

  // One picture over every monitor.
  virtual Result<void, DesktopError> set_wallpaper_all_monitors(
      const std::filesystem::path& image) = 0;
};

}  // namespace tovanel
