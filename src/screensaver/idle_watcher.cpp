#include "screensaver/idle_watcher.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "common/thread_name.hpp"
#include "core/failure_log.hpp"
#include "screensaver/screensaver_windows.hpp"

namespace tovanel {

ScreensaverPass screensaver_watch_pass(AppContext& app, IdleTime& idle, std::string* told,
                                       const IdleWatchTimes& times) {
  const ScreensaverPass again{.next_pass = times.pass_interval};
  if (screensaver_showing().load()) return again;
  const DesktopSettings settings = snapshot_settings(app.state);
  if (!settings.screensaver_enabled) return {.next_pass = times.longest_sleep};
  const auto idle_for = idle.idle();
  if (!idle_for) return again;
  const std::chrono::milliseconds threshold =
      static_cast<std::int64_t>(std::max<std::uint32_t>(settings.screensaver_idle_minutes, 1)) *
      times.minute;
  if (*idle_for < threshold) {
    return {.next_pass = std::clamp<std::chrono::milliseconds>(
                threshold - *idle_for, times.pass_interval, times.longest_sleep)};
  }
  const auto rows = load_device_rendered_images(app);
  const bool any_on_disk = std::any_of(rows.begin(), rows.end(), [](const RenderedImageRow& row) {
    std::error_code error;
    return std::filesystem::exists(row.rendered_path, error);
  });
  if (!any_on_disk) return again;
  // A failure leaves the flag clear, so the next pass tries again.
  if (auto opened = open_screensaver_windows(app, settings); !opened) {
    const std::string cause = text(opened.error());
    if (told == nullptr || *told != cause) {
      log_if_failed(app_log(app), "screensaver windows not opened", opened);
      if (told != nullptr) *told = cause;
    }
    return again;
  }
  if (told != nullptr) told->clear();
  screensaver_showing().store(true);
  return {.started = true, .next_pass = times.pass_interval};
}

void run_screensaver_idle_watcher(AppContext& app, IdleTime& idle, std::stop_token stop,
                                  const IdleWatchTimes& times) {
  std::string told;
  std::chrono::milliseconds sleep = times.pass_interval;
  while (!stop.stop_requested()) {
    // A source that hears the seat go idle or come back ends the sleep then,
    // so the pass after it counts from what it heard.
    (void)idle.wait(sleep, stop);
    if (stop.stop_requested()) return;
    sleep = screensaver_watch_pass(app, idle, &told, times).next_pass;
  }
}

std::jthread spawn_screensaver_idle_watcher(AppContext& app, std::unique_ptr<IdleTime> idle,
                                            IdleWatchTimes times) {
  return std::jthread([&app, idle = std::move(idle), times](std::stop_token stop) {
    name_this_thread("idle-watch");
    run_screensaver_idle_watcher(app, *idle, stop, times);
  });
}

}  // namespace tovanel
