#pragma once
// A desktop kept in memory: monitors set by the test, pictures applied through
// the program's own matching, every call recorded in order as one line
// ("list", "set xrandr:A /tmp/a.png", "publish", "current", "set_all /tmp/b.png").
// Thread-safe.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"

namespace tovanel::testing {

class RecordingDesktop final : public DesktopWallpaper {
 public:
  // --- set-up by the test ---
  void set_monitors(std::vector<NativeMonitor> monitors);
  // The desktop cannot be reached: every operation fails with `error` after
  // its own checks.
  void fail_connection(DesktopError error);
  // Listing the monitors fails with `error`.
  void fail_listing(DesktopError error);
  // Putting a picture on the monitor fails with `cause`.
  void fail_monitor(std::string device_path, std::string cause);
  // The same for the next picture on that monitor only.
  void fail_monitor_once(std::string device_path, std::string cause);
  // current_wallpaper_path answers `answer` instead of the shown picture of
  // the main monitor.
  void answer_current(Result<std::optional<std::filesystem::path>, DesktopError> answer);

  // --- what happened ---
  std::vector<std::string> calls() const;
  // The picture each monitor shows, by device path.
  std::map<std::string, std::filesystem::path> shown() const;

  // --- DesktopWallpaper ---
  Result<std::vector<NativeMonitor>, DesktopError> list_attached_monitors() override;
  Result<void, DesktopError> apply_monitor_wallpapers(
      const std::vector<MonitorWallpaperAssignment>& assignments) override;
  Result<std::optional<std::filesystem::path>, DesktopError> current_wallpaper_path() override;
  Result<void, DesktopError> set_wallpaper_all_monitors(
      const std::filesystem::path& image) override;

 private:
  friend class RecordingDesktopSession;
  Result<std::vector<NativeMonitor>, DesktopError> monitors_locked();
  void add(std::string line);

  mutable std::mutex mutex_;
  std::vector<NativeMonitor> monitors_;
  std::optional<DesktopError> connection_failure_;
  std::optional<DesktopError> listing_failure_;
  std::map<std::string, std::string> monitor_failures_;
  std::map<std::string, std::string> one_time_failures_;
  std::optional<Result<std::optional<std::filesystem::path>, DesktopError>> current_;
  std::vector<std::string> calls_;
  std::map<std::string, std::filesystem::path> shown_;
};

}  // namespace tovanel::testing
