#pragma once
// The automatic rotation: one long-lived task on the blocking pool that waits
// the user's interval in one-second steps and then runs one timed tick under
// the wallpaper job lock, until it is cancelled or the state says signed out
// or an interval of 0; a change of the monitors, once settled, ends the wait
// early with a tick for the new layout. With the interval at 0 the task only
// follows the monitors: the photos shown stay, their pictures are made anew
// for each new layout. The task is recorded in the scheduler slot of the
// state; at most one lives at a time. A cycle that fails is kept in the state
// for the page until one works.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "common/poisonable.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"
#include "core/auto_wallpaper_task.hpp"
#include "core/wallpaper_schedule.hpp"
#include "model/bootstrap_payload.hpp"
#include "platform/desktop/monitor_change_watch.hpp"
#include "wallpaper/auto_wallpaper_tick.hpp"

namespace tovanel {

// Blocks the calling worker for the step (always one second in the program).
using ScheduleSleeper = std::function<void(std::chrono::seconds)>;
// One timed tick; success or its error.
using ScheduledTick = std::function<Result<void, CommandError>(AppContext&)>;
// Starts watching the monitors for the life of one task; none: not watched.
using MonitorWatchStart =
    std::function<std::unique_ptr<MonitorChangeWatch>(AppContext&, MonitorsChanged)>;

// The session's own sources of monitor notices, as the session type and
// desktop pick them; a session without any says so in the wallpaper log.
MonitorWatchStart session_monitor_watch();

// Steps without a further monitor notice before the rotation acts on a change.
inline constexpr std::uint32_t kMonitorChangeQuietSteps = 3;

struct ScheduleTools {
  ScheduleSleeper sleep;
  ScheduledTick tick;
  // The tick once the monitors changed and settled; none: changes are not
  // acted on.
  ScheduledTick monitor_change_tick{};
  MonitorWatchStart watch{};
  // With the rotation off, the tick once the monitors changed and settled;
  // none: the monitors are not followed then.
  ScheduledTick follow_tick{};
};

// The cycle's failure as its log line gives it: the code ("-" for a plain
// failure), then the cause (the error's `cause`, else its `error`, else its
// other parameters, else a plain failure's text; "-" when it has none).
std::string cycle_failure_fields(const CommandError& error);

using AutoWallpaperSlot = Poisonable<std::optional<AutoWallpaperTask>>;

// What a running task holds for its whole life.
struct ScheduledTask {
  AppContext& app;
  std::shared_ptr<const ScheduleTools> tools;
  std::shared_ptr<Poisonable<BootstrapPayload>> bootstrap;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<Poisonable<std::monostate>> wallpaper_job_lock;
};

// Stops the recorded task, then starts and records a new one when the state
// is signed in with an interval above 0.
void auto_wallpaper_schedule(AppContext& app, std::shared_ptr<const ScheduleTools> tools);

// Empties the slot and cancels the task that was in it. Never waits: a
// running task ends at its next check, within one step.
void stop_auto_wallpaper_schedule(AutoWallpaperSlot& slot);

// The task body: cycles of wait and tick until it ends itself.
void run_auto_wallpaper_schedule(const ScheduledTask& task);

// The task body with the rotation off: a tick for each settled change of the
// monitors, until it is cancelled, signed out or the interval is set.
void follow_monitor_changes(const ScheduledTask& task);

// The scheduler behind the program's restarts and stops, with the real tick
// and the layout record that outlives the tasks. Each task watches the
// monitors while it runs (with `watch`), and a few steps after they changed
// runs the tick for the new layout without waiting for the interval.
class AutoWallpaperScheduler final : public WallpaperScheduleControl {
 public:
  AutoWallpaperScheduler(ScheduleSleeper sleep, MonitorWatchStart watch);
  // With a tick of the caller's, for the interval and a monitor change alike.
  AutoWallpaperScheduler(ScheduleSleeper sleep, ScheduledTick tick, MonitorWatchStart watch = {});
  explicit AutoWallpaperScheduler(ScheduleTools tools);

  void restart(AppContext& app) override;
  void stop(AppContext& app) override;

 private:
  std::shared_ptr<const ScheduleTools> tools_;
};

}  // namespace tovanel
