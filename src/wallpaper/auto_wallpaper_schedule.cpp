/*
 * Keeps one background loop in step with the settings. A restart cancels the task in the slot,
 * reads the state and submits one of two loops to the pool: the rotation for an interval above 0,
 * or the monitor follower for an interval of 0. Loop and slot share the cancel flag, and both
 * loops look at it and at the state after each one-second sleep. A tick runs only while the loop
 * holds the wallpaper job lock, and its outcome goes through one place to the log, the state and
 * the page.
 */
#include "wallpaper/auto_wallpaper_schedule.hpp"

#include <cstdint>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "wallpaper/monitor_change_debounce.hpp"
#include "wallpaper/state_snapshot.hpp"
#include "wallpaper/wallpaper_log.hpp"

namespace tovanel {

namespace {

using namespace std::chrono_literals;

// Together with following_wanted this splits the signed-in state: an interval of 30 rotates, 0
// follows the monitors, and signed out neither holds.
bool rotation_wanted(const BootstrapPayload& state) {
  return state.signed_in && state.settings.interval_minutes > 0;
}

bool following_wanted(const BootstrapPayload& state) {
  return state.signed_in && state.settings.interval_minutes == 0;
}

// A failed lock reads as no longer following, which ends that loop at its next step.
bool still_following(Poisonable<BootstrapPayload>& bootstrap) {
  auto state = bootstrap.lock();
  return state && following_wanted(**state);
}

// The failure the page shows where the wallpaper status is, set or cleared;
// the page hears of a change at once.
void keep_cycle_outcome(AppContext& app, Poisonable<BootstrapPayload>& bootstrap,
                        std::optional<std::string> failure) {
  {
    // The guard lives only in this block, because the snapshot below has to lock the same state
    // again.
    auto state = bootstrap.lock();
    // An unchanged outcome sends no event, so a run of successes, or the same failure again and
    // again, does not send the page the whole state each cycle.
    if (!state || (*state)->wallpaper_failure == failure) return;
    (*state)->wallpaper_failure = std::move(failure);
  }
  app.shell.emit_event("bootstrap_updated", bootstrap_json(read_state_snapshot(bootstrap)));
}

// Called while the loop still holds the job lock. It only records: a failed cycle does not end the
// loop, and the next success clears the failure.
void finish_cycle(const ScheduledTask& task, const Result<void, CommandError>& ticked) {
  if (ticked) {
    append_wallpaper_log(task.app, "auto_wallpaper_cycle=completed");
    keep_cycle_outcome(task.app, *task.bootstrap, std::nullopt);
    return;
  }
  append_wallpaper_log(task.app,
                       "auto_wallpaper_cycle_failed " + cycle_failure_fields(ticked.error()));
  keep_cycle_outcome(task.app, *task.bootstrap, text(ticked.error()));
}

// Whatever is not a string has to be the number: std::get throws for a third kind of value.
std::string param_text(const CommandError::ParamValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return std::to_string(std::get<std::uint64_t>(value));
}

// Asked every second of a wait: read under the lock, not from a copy of the
// whole state with every photo and group in it. A failed lock reads as the
// signed-out state does.
bool rotation_still_wanted(Poisonable<BootstrapPayload>& bootstrap) {
  auto state = bootstrap.lock();
  return state && rotation_wanted(**state);
}

// The flag is what a running loop looks at; the handle, when there is one, is cancelled as well.
void end_task(AutoWallpaperTask& task) {
  task.cancel->store(true);
  if (task.handle) task.handle->cancel();
}

}  // namespace

// The log callback keeps `app` by reference, so the context must outlive the watch.
MonitorWatchStart session_monitor_watch() {
  return [](AppContext& app, MonitorsChanged changed) {
    return watch_monitor_changes(app.env, std::move(changed), [&app](std::string_view line) {
      append_wallpaper_log(app, line);
    });
  };
}

void stop_auto_wallpaper_schedule(AutoWallpaperSlot& slot) {
  auto guard = slot.lock();
  if (!guard) return;
  // The slot is left empty, so a second stop finds nothing to end.
  std::optional<AutoWallpaperTask> taken = std::exchange(**guard, std::nullopt);
  if (taken) end_task(*taken);
}

std::string cycle_failure_fields(const CommandError& error) {
  const auto or_dash = [](std::string text) { return text.empty() ? std::string("-") : text; };
  if (error.is_plain()) return "code=- cause=" + or_dash(error.plain_text());
  const auto& params = error.params();
  std::string cause;
  // The first key present wins, even with an empty value.
  for (const char* key : {"cause", "error"}) {
    if (const auto found = params.find(key); found != params.end()) {
      cause = param_text(found->second);
      break;
    }
  }
  // Also reached when the value found was empty; the list then names that parameter too.
  // Parameters index 2 and monitor DP-1 give "index=2, monitor=DP-1".
  if (cause.empty()) {
    for (const auto& [key, value] : params) {
      cause += (cause.empty() ? "" : ", ") + key + "=" + param_text(value);
    }
  }
  return fmt::format("code={} cause={}", error.code(), or_dash(std::move(cause)));
}

namespace {

using TaskBody = void (*)(const ScheduledTask&);

// The closure holds shares of the tools, the state, the flag and the job lock, so these live as
// long as the loop. `app` is held by reference only and must outlive it.
void start_task(AppContext& app, AutoWallpaperSlot& slot,
                std::shared_ptr<const ScheduleTools> tools, TaskBody body) {
  AutoWallpaperTask task;
  // The loop may be running before the slot knows of it. It reads the same flag the recorded task
  // carries, so a stop through the slot still reaches it.
  task.handle = app.pool.submit(
      [body, held = ScheduledTask{app, std::move(tools), app.state.bootstrap, task.cancel,
                                  app.state.wallpaper_job_lock}] { body(held); });
  auto guard = slot.lock();
  if (!guard) {
    // Nothing could stop a task left unrecorded.
    end_task(task);
    return;
  }
  // A start overlapping this one may have recorded its task since our stop;
  // it is ended here, so only one task lives after both.
  std::optional<AutoWallpaperTask> displaced = std::exchange(**guard, std::move(task));
  if (displaced) end_task(*displaced);
}

}  // namespace

// The old task is only told to stop, not waited for, so it may still be in a tick when the new one
// starts; the job lock keeps their ticks apart.
void auto_wallpaper_schedule(AppContext& app, std::shared_ptr<const ScheduleTools> tools) {
  AutoWallpaperSlot& slot = *app.state.auto_wallpaper_task;
  stop_auto_wallpaper_schedule(slot);
  const BootstrapPayload snapshot = read_state_snapshot(*app.state.bootstrap);
  if (!rotation_wanted(snapshot)) {
    append_wallpaper_log(app, fmt::format("auto_wallpaper_schedule=stopped signed_in={} "
                                          "interval_minutes={}",
                                          snapshot.signed_in ? "true" : "false",
                                          snapshot.settings.interval_minutes));
    // The photos stay, but a new layout still gets pictures made for it.
    if (following_wanted(snapshot) && tools->watch && tools->follow_tick) {
      // Both tools are checked before this start because the follower calls them without asking
      // again.
      append_wallpaper_log(app, "auto_wallpaper_follow=started");
      start_task(app, slot, std::move(tools), follow_monitor_changes);
    }
    return;
  }
  append_wallpaper_log(
      app,
      fmt::format("auto_wallpaper_schedule=started interval_minutes={} "
                  "last_wallpaper_photo_id={} enabled_group_count={} photo_count={}",
                  snapshot.settings.interval_minutes, snapshot.last_wallpaper_photo_id.value_or(""),
                  snapshot.settings.enabled_group_ids.size(), snapshot.photos.size()));
  start_task(app, slot, std::move(tools), run_auto_wallpaper_schedule);
}

// Each round reads the interval anew, so one changed without a restart counts from the next wait
// on.
void run_auto_wallpaper_schedule(const ScheduledTask& task) {
  const auto log = [&](std::string_view line) { append_wallpaper_log(task.app, line); };
  const auto cancelled = [&] { return task.cancel->load(); };
  // Declared before the watch, which tells it of changes until it goes.
  MonitorChangeDebounce monitor_changes(kMonitorChangeQuietSteps);
  std::unique_ptr<MonitorChangeWatch> watch;
  // Without a tick for it, a noted change would cut the wait short with nothing to run.
  if (task.tools->watch && task.tools->monitor_change_tick) {
    watch = task.tools->watch(task.app, [&monitor_changes] { monitor_changes.note_change(); });
  }
  while (true) {
    if (cancelled()) {
      log("auto_wallpaper_schedule=stopped reason=cancelled");
      return;
    }
    const BootstrapPayload top = read_state_snapshot(*task.bootstrap);
    if (!rotation_wanted(top)) {
      log("auto_wallpaper_schedule=stopped reason=disabled");
      return;
    }
    // Widened before multiplying; 90 minutes make 5400 steps.
    const std::uint64_t interval_seconds = std::uint64_t{top.settings.interval_minutes} * 60;
    bool monitors_changed = false;
    for (std::uint64_t second = 0; second < interval_seconds; ++second) {
      task.tools->sleep(1s);
      if (cancelled()) {
        log("auto_wallpaper_schedule=stopped reason=cancelled_during_wait");
        return;
      }
      // This break leaves only the wait; the fresh snapshot further down then decides whether the
      // task ends.
      if (!rotation_still_wanted(*task.bootstrap)) {
        log("auto_wallpaper_schedule=stopped reason=disabled_during_wait");
        break;
      }
      // Has to be asked once per step, as the debounce counts its quiet time in these calls: with
      // 3 quiet steps a change is acted on about three seconds after its last notice.
      if (monitor_changes.settled_after_step()) {
        monitors_changed = true;
        break;
      }
    }
    // Catches a cancel that came after the wait's last look, before any wallpaper work begins.
    if (cancelled()) {
      log("auto_wallpaper_schedule=stopped reason=cancelled_during_wait");
      return;
    }
    const BootstrapPayload now = read_state_snapshot(*task.bootstrap);
    if (!rotation_wanted(now)) return;
    const std::string last_photo = now.last_wallpaper_photo_id.value_or("");
    // Tried, not waited for, so a long job cannot keep this loop from seeing a cancel. Once taken,
    // it is held to the end of the round.
    auto job_lock = task.wallpaper_job_lock->try_lock();
    if (!job_lock) {
      // The turn is not made up: the next tick comes after a whole new wait.
      log(
          fmt::format("auto_wallpaper_schedule=busy_skip interval_seconds={} "
                      "last_wallpaper_photo_id={}",
                      interval_seconds, last_photo));
      continue;
    }
    Result<void, CommandError> ticked;
    if (monitors_changed) {
      log(
          fmt::format("auto_wallpaper_tick reason=monitors_changed last_wallpaper_photo_id={} "
                      "photo_count={}",
                      last_photo, now.photos.size()));
      // This tick is set whenever the flag is: only the watch notes changes, and it is started
      // only when the tick exists.
      ticked = task.tools->monitor_change_tick(task.app);
    } else {
      log(
          fmt::format("auto_wallpaper_tick interval_seconds={} last_wallpaper_photo_id={} "
                      "photo_count={}",
                      interval_seconds, last_photo, now.photos.size()));
      ticked = task.tools->tick(task.app);
    }
    finish_cycle(task, ticked);
  }
}

void follow_monitor_changes(const ScheduledTask& task) {
  const auto log = [&](std::string_view line) { append_wallpaper_log(task.app, line); };
  // Declared before the watch, which tells it of changes until it goes.
  MonitorChangeDebounce monitor_changes(kMonitorChangeQuietSteps);
  // None: the watch has said why, and there is nothing to follow.
  const std::unique_ptr<MonitorChangeWatch> watch =
      task.tools->watch(task.app, [&monitor_changes] { monitor_changes.note_change(); });
  if (!watch) return;
  // A settled change stays pending while another job holds the lock and is tried again each
  // second; changes that settle meanwhile merge into the one tick.
  bool pending = false;
  while (true) {
    task.tools->sleep(1s);
    if (task.cancel->load()) {
      log("auto_wallpaper_follow=stopped reason=cancelled");
      return;
    }
    if (!still_following(*task.bootstrap)) {
      log("auto_wallpaper_follow=stopped reason=disabled");
      return;
    }
    if (monitor_changes.settled_after_step()) pending = true;
    if (!pending) continue;
    // A job holding the lock may have read the monitors before the change:
    // the change is followed once it is done.
    auto job_lock = task.wallpaper_job_lock->try_lock();
    if (!job_lock) continue;
    // Cleared before the tick, so a failed tick is not repeated until the monitors change again.
    pending = false;
    const BootstrapPayload now = read_state_snapshot(*task.bootstrap);
    log(
        fmt::format("auto_wallpaper_tick reason=monitors_changed rotation=off "
                    "last_wallpaper_photo_id={} photo_count={}",
                    now.last_wallpaper_photo_id.value_or(""), now.photos.size()));
    finish_cycle(task, task.tools->follow_tick(task.app));
  }
}

// The three ticks share one topology record and differ only in their cause. The closures own it,
// so it lasts over restarts.
AutoWallpaperScheduler::AutoWallpaperScheduler(ScheduleSleeper sleep, MonitorWatchStart watch)
    : AutoWallpaperScheduler([&] {
        auto topology = std::make_shared<LastMonitorTopology>();
        return ScheduleTools{
            std::move(sleep),
            [topology](AppContext& app) { return auto_wallpaper_tick(app, *topology); },
            [topology](AppContext& app) {
              return auto_wallpaper_tick(app, *topology, TickCause::MonitorChange);
            },
            std::move(watch),
            [topology](AppContext& app) {
              return auto_wallpaper_tick(app, *topology, TickCause::FollowLayout);
            }};
      }()) {}

// Leaves follow_tick empty, so with this constructor an interval of 0 starts no task.
AutoWallpaperScheduler::AutoWallpaperScheduler(ScheduleSleeper sleep, ScheduledTick tick,
                                               MonitorWatchStart watch)
    : AutoWallpaperScheduler(ScheduleTools{std::move(sleep), tick, tick, std::move(watch)}) {}

// Each started task takes its own share of the tools, so a loop still ending can use them after
// the scheduler is gone.
AutoWallpaperScheduler::AutoWallpaperScheduler(ScheduleTools tools)
    : tools_(std::make_shared<const ScheduleTools>(std::move(tools))) {}

void AutoWallpaperScheduler::restart(AppContext& app) {
  auto_wallpaper_schedule(app, tools_);
}

void AutoWallpaperScheduler::stop(AppContext& app) {
  stop_auto_wallpaper_schedule(*app.state.auto_wallpaper_task);
}

}  // namespace tovanel
