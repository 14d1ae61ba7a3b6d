#pragma once
// What every desktop shares when it puts a picture on each of several
// monitors: the checks before anything is touched, the choice of the monitor
// for each assignment, and the failure texts. A desktop supplies a session
// that lists its monitors, takes one picture per monitor and shows them.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"

namespace tovanel {

// One call's hold on a desktop.
class MonitorWallpaperSession {
 public:
  virtual ~MonitorWallpaperSession() = default;
  virtual Result<std::vector<NativeMonitor>, DesktopError> monitors() = 0;
  // The pictures the calls to set_wallpaper will bring, each with its monitor,
  // told before the first: a session may get them ready side by side. It
  // changes nothing on the desktop, and set_wallpaper still says how each went.
  virtual void prepare(const std::vector<std::pair<NativeMonitor, std::filesystem::path>>&) {}
  // The failure is its cause: what went wrong with this picture.
  virtual Result<void, std::string> set_wallpaper(const NativeMonitor& monitor,
                                                  const std::filesystem::path& image) = 0;
  // Shows what set_wallpaper took so far. Called once, at the end, also after
  // a failed assignment, so the monitors before it keep their new picture.
  virtual Result<void, DesktopError> publish() = 0;
};

using MonitorSessionOpener =
    std::function<Result<std::unique_ptr<MonitorWallpaperSession>, DesktopError>()>;

// The whole apply: no assignment or a missing image fails before a session is
// opened; then each assignment in order goes to the monitor it matches.
Result<void, DesktopError> apply_monitor_wallpapers(
    const std::vector<MonitorWallpaperAssignment>& assignments,
    const MonitorSessionOpener& open_session);

// The monitor an assignment goes to: the first with the same device path
// (byte for byte), else the first with the same rectangle, else the first of
// the same size whose left and top are each at most 2 pixels off.
Result<std::size_t, DesktopError> match_native_monitor(const MonitorWallpaperAssignment& assignment,
                                                       const std::vector<NativeMonitor>& monitors);

// [NativeMonitor { device_path: "…", left: 0, top: 0, width: 1920, height: 1080 }, …]
// with \ and " escaped in the device path.
// Each matched monitor with the picture assigned to it last, in assignment
// order; assignments that match no monitor are left out.
std::vector<std::pair<NativeMonitor, std::filesystem::path>> pictures_per_monitor(
    const std::vector<MonitorWallpaperAssignment>& assignments,
    const std::vector<NativeMonitor>& monitors);

std::string describe_native_monitors(const std::vector<NativeMonitor>& monitors);

// "failed to set wallpaper for monitor <path> rect=(left, top, WxH)", about
// that monitor; `fault` says what went wrong, where known.
DesktopError wallpaper_not_set(const NativeMonitor& monitor, std::string cause,
                               DesktopFault fault = DesktopFault::Unknown);
// The same for a failure of the desktop's own.
DesktopError wallpaper_not_set(const NativeMonitor& monitor, const DesktopError& cause);

// `image` on every one of `monitors`, stopping at the first that fails, then
// what was set published (also after a failure): the first failure, else the
// publishing's outcome.
Result<void, DesktopError> set_on_every_monitor(MonitorWallpaperSession& session,
                                                const std::vector<NativeMonitor>& monitors,
                                                const std::filesystem::path& image);

// The primary monitor where the desktop names one, else the monitor at
// (0, 0), else the first; none for no monitor.
std::optional<NativeMonitor> main_native_monitor(const std::vector<NativeMonitor>& monitors);

// Whether the file's metadata can be read (symbolic links followed).
bool path_exists(const std::filesystem::path& path);

}  // namespace tovanel
