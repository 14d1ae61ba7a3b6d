#include "screensaver/idle_watcher.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "common/thread_name.hpp"
#include "core/failure_log.hpp"
#include "screensaver/screensaver_windows.hpp"

namespace tovanel {

ScreensaverPass screensaver_watch_pass(AppContext& app, IdleTime& idle, std::string* told) {
  if (screensaver_showing().load()) return {};
  const DesktopSettings settings = snapshot_settings(app.state);
  if (!settings.screensaver_enabled) return {.next_pass = kScreensaverLongestSleep};
  const auto idle_for = idle.idle();
  if (!idle_for) return {};
  const auto idle_seconds = std::chrono::duration_cast<std::chrono::seconds>(*idle_for).count();
  const std::int64_t threshold =
      static_cast<std::int64_t>(std::max<std::uint32_t>(settings.screensaver_idle_minutes, 1)) * 60;
  if (idle_seconds < threshold) {
    const std::chrono::milliseconds left = std::chrono::seconds(threshold) - *idle_for;
    return {.next_pass = std::clamp<std::chrono::milliseconds>(left, kScreensaverPassInterval,
                                                               kScreensaverLongestSleep)};
  }
  const auto rows = load_device_rendered_images(app);
  const bool any_on_disk = std::any_of(rows.begin(), rows.end(), [](const RenderedImageRow& row) {
    std::error_code error;
    return std::filesystem::exists(row.rendered_path, error);
  });
  if (!any_on_disk) return {};
  // A failure leaves the flag clear, so the next pass tries again.
  if (auto opened = open_screensaver_windows(app, settings); !opened) {
    const std::string cause = command_error_text(opened.error());
    if (told == nullptr || *told != cause) {
      log_if_failed(app_log(app), "screensaver windows not opened", opened);
      if (told != nullptr) *told = cause;
    }
    return {};
  }
  if (told != nullptr) told->clear();
  screensaver_showing().store(true);
  return {.started = true};
}

void run_screensaver_idle_watcher(AppContext& app, IdleTime& idle, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::string told;
  std::chrono::milliseconds sleep = kScreensaverPassInterval;
  while (!stop.stop_requested()) {
    {
      std::unique_lock lock(mutex);
      (void)wake.wait_for(lock, stop, sleep, [] { return false; });
    }
    if (stop.stop_requested()) return;
    sleep = screensaver_watch_pass(app, idle, &told).next_pass;
  }
}

std::jthread spawn_screensaver_idle_watcher(AppContext& app, std::unique_ptr<IdleTime> idle) {
  return std::jthread([&app, idle = std::move(idle)](std::stop_token stop) {
    name_this_thread("idle-watch");
    run_screensaver_idle_watcher(app, *idle, stop);
  });
}

}  // namespace tovanel
