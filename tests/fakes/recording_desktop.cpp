/*
 * Stands in for the desktop by logging calls as text lines and keeping a map from monitor to the
 * picture it shows. Per-monitor changes go through a session that collects pictures and moves them
 * to that map on publishing, while setting one picture for all monitors writes to the map
 * directly. Scripted failures are consulted on the way. Sessions and desktop share one mutex,
 * which is taken anew in each step.
 */
#include "fakes/recording_desktop.hpp"
#include "common/result.hpp"

#include <memory>

#include "platform/desktop/monitor_assignment.hpp"

namespace tovanel::testing {

namespace fs = std::filesystem;

// Pictures set in a session show once it publishes, as on a real desktop.
class RecordingDesktopSession final : public MonitorWallpaperSession {
 public:
  // Keeps a reference, so the desktop must outlive the session.
  explicit RecordingDesktopSession(RecordingDesktop& desktop) : desktop_(desktop) {}

  Result<std::vector<NativeMonitor>, DesktopError> monitors() override {
    std::lock_guard<std::mutex> lock(desktop_.mutex_);
    return desktop_.monitors_locked();
  }

  Result<void, std::string> set_wallpaper(const NativeMonitor& monitor,
                                          const fs::path& image) override {
    std::lock_guard<std::mutex> lock(desktop_.mutex_);
    // Logged before the failures are looked up, so failed attempts appear in the calls as well.
    desktop_.calls_.push_back("set " + monitor.device_path + " " + image.string());
    // A lasting failure wins over a one-time one, which then stays unused for a later attempt.
    if (const auto failure = desktop_.monitor_failures_.find(monitor.device_path);
        failure != desktop_.monitor_failures_.end()) {
      return std::unexpected(failure->second);
    }
    if (const auto once = desktop_.one_time_failures_.find(monitor.device_path);
        once != desktop_.one_time_failures_.end()) {
      // Moved out first, because erasing the entry destroys its text. The next attempt on this
      // monitor can then succeed.
      std::string cause = std::move(once->second);
      desktop_.one_time_failures_.erase(once);
      return std::unexpected(std::move(cause));
    }
    pending_[monitor.device_path] = image;
    return {};
  }

  Result<void, DesktopError> publish() override {
    std::lock_guard<std::mutex> lock(desktop_.mutex_);
    desktop_.calls_.push_back("publish");
    // Monitors without a picture in this session keep what they showed before.
    for (auto& [device, image] : pending_) desktop_.shown_[device] = image;
    return {};
  }

 private:
  RecordingDesktop& desktop_;
  std::map<std::string, fs::path> pending_;
};

void RecordingDesktop::set_monitors(std::vector<NativeMonitor> monitors) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Leaves the shown pictures alone, so a monitor that is taken away and later listed again still
  // has its own.
  monitors_ = std::move(monitors);
}

void RecordingDesktop::fail_connection(DesktopError error) {
  std::lock_guard<std::mutex> lock(mutex_);
  connection_failure_ = std::move(error);
}

void RecordingDesktop::fail_listing(DesktopError error) {
  std::lock_guard<std::mutex> lock(mutex_);
  listing_failure_ = std::move(error);
}

void RecordingDesktop::fail_monitor(std::string device_path, std::string cause) {
  std::lock_guard<std::mutex> lock(mutex_);
  monitor_failures_[std::move(device_path)] = std::move(cause);
}

void RecordingDesktop::fail_monitor_once(std::string device_path, std::string cause) {
  std::lock_guard<std::mutex> lock(mutex_);
  one_time_failures_[std::move(device_path)] = std::move(cause);
}

void RecordingDesktop::answer_current(Result<std::optional<fs::path>, DesktopError> answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  current_ = std::move(answer);
}

std::vector<std::string> RecordingDesktop::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::map<std::string, fs::path> RecordingDesktop::shown() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return shown_;
}

void RecordingDesktop::add(std::string line) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(line));
}

// The caller must hold the mutex. A connection failure hides a listing failure when both are set.
Result<std::vector<NativeMonitor>, DesktopError> RecordingDesktop::monitors_locked() {
  if (connection_failure_) return std::unexpected(*connection_failure_);
  if (listing_failure_) return std::unexpected(*listing_failure_);
  return monitors_;
}

Result<std::vector<NativeMonitor>, DesktopError> RecordingDesktop::list_attached_monitors() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back("list");
  return monitors_locked();
}

Result<void, DesktopError> RecordingDesktop::apply_monitor_wallpapers(
    const std::vector<MonitorWallpaperAssignment>& assignments) {
  // add() takes and frees the mutex by itself. It must not be held across the call below, since
  // the session factory and the session's methods lock it again.
  add("apply");
  // The qualified name picks the namespace's function; unqualified, it would find this method,
  // which takes no session factory.
  return tovanel::apply_monitor_wallpapers(
      assignments, [&]() -> Result<std::unique_ptr<MonitorWallpaperSession>, DesktopError> {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only a connection failure stops the session from opening; a listing failure shows up
        // when the session is asked for its monitors.
        if (connection_failure_) return std::unexpected(*connection_failure_);
        return std::make_unique<RecordingDesktopSession>(*this);
      });
}

Result<std::optional<fs::path>, DesktopError> RecordingDesktop::current_wallpaper_path() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back("current");
  // A scripted answer comes before everything else, even a connection or listing failure.
  if (current_) return *current_;
  auto monitors = monitors_locked();
  if (!monitors) return std::unexpected(monitors.error());
  const auto main = main_native_monitor(*monitors);
  if (!main) return std::nullopt;
  const auto shown = shown_.find(main->device_path);
  // A picture whose file has since been deleted counts as no wallpaper, the same as a main monitor
  // that was never given one.
  if (shown == shown_.end() || !path_exists(shown->second)) return std::nullopt;
  return shown->second;
}

Result<void, DesktopError> RecordingDesktop::set_wallpaper_all_monitors(const fs::path& image) {
  add("set_all " + image.string());
  // A missing image is reported before the monitors are asked for, so it hides their failures and
  // leaves the shown pictures unchanged.
  if (!path_exists(image)) {
    return std::unexpected(DesktopError{std::string(kDesktopImageMissing) + image.string(), {}});
  }
  std::lock_guard<std::mutex> lock(mutex_);
  auto monitors = monitors_locked();
  if (!monitors) return std::unexpected(monitors.error());
  // With no monitors listed the picture is kept under the key "screen", so shown() still reveals
  // it.
  if (monitors->empty()) shown_["screen"] = image;
  for (const auto& monitor : *monitors) shown_[monitor.device_path] = image;
  return {};
}

}  // namespace tovanel::testing
