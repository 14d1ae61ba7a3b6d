#include "screensaver/idle_watcher.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "common/thread_name.hpp"
#include "core/failure_log.hpp"
#include "platform/desktop/monitor_change_watch.hpp"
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

namespace {

// Ends the watcher's sleep early: when it is to stop, and when the monitors
// have changed, so that a screensaver up covers the new layout at once.
class PassWake {
 public:
  // A token for the next sleep; already requested if a change came meanwhile.
  std::stop_token arm() {
    std::lock_guard lock(mutex_);
    source_ = std::stop_source();
    if (changed_) source_.request_stop();
    return source_.get_token();
  }
  void note_monitors_changed() {
    std::lock_guard lock(mutex_);
    changed_ = true;
    source_.request_stop();
  }
  bool take_monitors_changed() {
    std::lock_guard lock(mutex_);
    return std::exchange(changed_, false);
  }
  void cut() {
    std::lock_guard lock(mutex_);
    source_.request_stop();
  }

 private:
  std::mutex mutex_;
  std::stop_source source_;
  bool changed_ = false;
};

std::unique_ptr<MonitorChangeWatch> watch_for(AppContext& app, std::shared_ptr<PassWake> wake) {
  return watch_monitor_changes(
      app.env, [wake = std::move(wake)] { wake->note_monitors_changed(); }, app_log(app));
}

// The windows are followed here, on the thread that opens them, so the two
// never cross.
void pass_until_stopped(AppContext& app, IdleTime& idle, std::stop_token stop,
                        const IdleWatchTimes& times, PassWake& wake) {
  const std::stop_callback on_stop(stop, [&wake] { wake.cut(); });
  std::string told;
  std::chrono::milliseconds sleep = times.pass_interval;
  while (!stop.stop_requested()) {
    // A source that hears the seat go idle or come back ends the sleep then,
    // so the pass after it counts from what it heard.
    (void)idle.wait(sleep, wake.arm());
    if (stop.stop_requested()) return;
    if (wake.take_monitors_changed() && screensaver_showing().load()) {
      follow_screensaver_monitors(app);
      // The right PIN may have closed the windows meanwhile: none may stay.
      if (!screensaver_showing().load()) close_screensaver_windows(app);
      continue;
    }
    sleep = screensaver_watch_pass(app, idle, &told, times).next_pass;
  }
}

}  // namespace

void run_screensaver_idle_watcher(AppContext& app, IdleTime& idle, std::stop_token stop,
                                  const IdleWatchTimes& times) {
  const auto wake = std::make_shared<PassWake>();
  const auto watch = watch_for(app, wake);
  pass_until_stopped(app, idle, std::move(stop), times, *wake);
}

std::jthread spawn_screensaver_idle_watcher(AppContext& app, std::unique_ptr<IdleTime> idle,
                                            IdleWatchTimes times) {
  // Watched from here on, before the thread runs: no change is missed.
  auto wake = std::make_shared<PassWake>();
  auto watch = watch_for(app, wake);
  return std::jthread(
      [&app, idle = std::move(idle), times, wake, watch = std::move(watch)](std::stop_token stop) {
        name_this_thread("idle-watch");
        pass_until_stopped(app, *idle, std::move(stop), times, *wake);
      });
}

}  // namespace tovanel
