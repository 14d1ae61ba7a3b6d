/*
 * Runs the real scheduler over a test's wallpaper run and keeps a record of what its ticks did.
 * The scheduler's callbacks append to ticks_ under mutex_ and signal changed_, while the test's
 * thread reads the records through seen_. A test constructs the object, changes the monitors, then
 * waits for a matching tick. The destructor ends the task before the members its callbacks use go
 * away.
 */
#include "desktops/watched_rotation.hpp"
#include "common/result.hpp"

#include <thread>

#include "core/backend_session.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/user_records.hpp"
#include "storage/db/wallpaper_records.hpp"
#include "wallpaper/monitor_inventory.hpp"
#include "wallpaper/state_snapshot.hpp"
#include "wallpaper/wallpaper_signatures.hpp"

namespace tovanel::testing {

namespace {

// Ten days: no interval tick comes during a test.
constexpr std::uint32_t kIntervalMinutes = 14400;

}  // namespace

WatchedRotation::WatchedRotation(GuestWallpaperRun& run, std::chrono::seconds patience,
                                 Interval interval)
    : run_(run) {
  const MonitorWatchStart session_watch = session_monitor_watch();
  const auto tick = [this](AppContext& app, TickCause cause) {
    auto outcome = auto_wallpaper_tick(app, topology_, cause);
    Tick done{outcome ? Result<void, std::string>() : std::unexpected(text(outcome.error())),
              stored_layout()};
    // Locked only after the tick and the database reads behind stored_layout(), so neither runs
    // with mutex_ held.
    std::lock_guard lock(mutex_);
    ticks_.push_back(std::move(done));
    changed_.notify_all();
    return outcome;
  };
  scheduler_ = std::make_unique<AutoWallpaperScheduler>(
      ScheduleTools{[](std::chrono::seconds step) { std::this_thread::sleep_for(step); },
                    [tick](AppContext& app) { return tick(app, TickCause::Interval); },
                    [tick](AppContext& app) { return tick(app, TickCause::MonitorChange); },
                    [this, session_watch](AppContext& app, MonitorsChanged changed) {
                      auto watch = session_watch(app, std::move(changed));
                      std::lock_guard lock(mutex_);
                      // A null watch leaves this false, and the constructor then waits out its
                      // whole patience.
                      watch_started_ = watch != nullptr;
                      changed_.notify_all();
                      return watch;
                    },
                    [tick](AppContext& app) { return tick(app, TickCause::FollowLayout); }});
  {
    // The block ends the state's lock before restart() is given the same app.
    auto state = run_.app().state.bootstrap->lock();
    if (state) {
      (*state)->settings.interval_minutes = interval == Interval::Off ? 0 : kIntervalMinutes;
    }
  }
  scheduler_->restart(run_.app());
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, patience, [&] { return watch_started_; });
}

WatchedRotation::~WatchedRotation() {
  std::optional<JoinHandle<std::monostate>> handle;
  // The handle is copied out before stop(), and the slot's lock ends with this if, so stop() is
  // not called under it.
  if (auto slot = run_.app().state.auto_wallpaper_task->lock(); slot && **slot) {
    handle = (**slot)->handle;
  }
  scheduler_->stop(run_.app());
  // Only waited for: stop() may have cancelled the task, no fault here.
  if (handle) (void)handle->join();
}

bool WatchedRotation::watching() {
  std::lock_guard lock(mutex_);
  return watch_started_;
}

std::string WatchedRotation::stored_layout() {
  AppContext& app = run_.app();
  const auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return "";
  const auto user = signed_in_user_id(read_state_snapshot(*app.state.bootstrap), app.credentials);
  const auto device = get_or_create_local_device_id(app.database, dirs->db);
  if (!user || !device) return "";
  const auto stored = fetch_rotation_state(app.database, dirs->db, *user, *device);
  return stored && *stored ? (*stored)->monitor_signature : "";
}

Result<void, std::string> WatchedRotation::wait_for_tick_for_current_monitors(
    std::chrono::seconds patience) {
  const auto monitors = load_monitor_inventory(run_.app());
  if (!monitors) return std::unexpected(text(monitors.error()));
  // Taken once per call, so the new layout must already be in place when the wait begins.
  const std::string wanted = monitor_signature(*monitors);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::unique_lock lock(mutex_);
  while (true) {
    for (; seen_ < ticks_.size(); ++seen_) {
      const Tick& tick = ticks_[seen_];
      // A failed tick is returned whatever its layout. seen_ outlives the call: with three ticks
      // of which the second matches, that one is returned, seen_ becomes 2 and the next call
      // begins at the third.
      if (!tick.outcome || tick.pictures_for == wanted) return ticks_[seen_++].outcome;
    }
    // A tick recorded just as the deadline passes is still looked at before giving up.
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && seen_ == ticks_.size()) {
      return std::unexpected("no tick made pictures for " + wanted);
    }
  }
}

}  // namespace tovanel::testing
