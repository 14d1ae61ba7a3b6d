// The rotation's scheduler on the real pool, with a sleeper that counts its
// steps and returns at once and a tick of the test's.
#include "wallpaper/auto_wallpaper_schedule.hpp"
#include "common/result.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "fakes/test_app.hpp"
#include "storage/data_dirs.hpp"
#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace tovanel {
namespace {

using namespace std::chrono_literals;
using testing::TestApp;

// Counts the steps; `on_step` runs on the task's thread after each count.
struct StepCounter {
  // Atomic because the task's thread counts while the test's thread reads.
  std::atomic<int> steps{0};
  // Not guarded, so it is set before the task that calls it is started.
  std::function<void(int)> on_step;
  // At zero a whole interval passes at once. Tests that have to catch a task while it runs set a
  // few milliseconds.
  std::chrono::milliseconds pause{0};

  // The function holds `this`, so the counter must live until the last task that steps through it
  // has ended.
  ScheduleSleeper sleeper() {
    return [this](std::chrono::seconds step) {
      // The scheduler waits in slices of one second, which is what lets it notice a stop or a
      // changed setting in the middle of an interval.
      EXPECT_EQ(step, 1s);
      // The number comes from the increment itself, so two tasks that step at the same time never
      // get the same `n`.
      const int n = ++steps;
      if (on_step) on_step(n);
      if (pause.count() > 0) std::this_thread::sleep_for(pause);
    };
  }
};

// Gives each test a data folder of its own and a signed-in state with a one-minute interval. Tests
// follow a task through the handle in its slot and through the lines of `wallpaper.log`.
class ScheduleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before anything logs: the log folder is worked out from this variable, here and in
    // `logs()`.
    app_.env.set("APPDATA", home_.path().string());
    set_state(true, 1);
  }
  // The schedulers are local to the tests and gone by now, so the state is the way left to end a
  // task: signing out ends a rotation as well as a task that only follows the monitors.
  void TearDown() override {
    // Whatever still runs ends at its next step.
    set_state(false, 1);
  }

  // Ticks and steps call this on the task's own thread, so they must not hold the state's lock
  // when they do. It is freed again on return.
  void set_state(bool signed_in, std::uint32_t interval) {
    auto state = app_.state.bootstrap->lock();
    (*state)->signed_in = signed_in;
    (*state)->settings.interval_minutes = interval;
  }

  std::filesystem::path logs() { return app_data_dirs(app_.env, app_.package).value().logs; }

  // The recorded task's end.
  void join_recorded() {
    // The handle is copied out and the slot's lock is freed before the join, so that the wait for
    // the task does not keep others from the slot.
    std::optional<JoinHandle<std::monostate>> handle;
    {
      auto slot = app_.state.auto_wallpaper_task->lock();
      ASSERT_TRUE(slot && **slot && (**slot)->handle);
      handle = (**slot)->handle;
    }
    // A value means that the task ran to its end; a cancelled one gives an error instead.
    ASSERT_TRUE(handle->join().has_value());
  }

  // Drops each line's head up to the first `] `, so that tests can compare the text alone. A log
  // that was never written reads as no lines.
  std::vector<std::string> log() {
    const auto file = logs() / "wallpaper.log";
    std::vector<std::string> lines;
    if (!std::filesystem::exists(file)) return lines;
    std::istringstream in(testing::read_file(file));
    for (std::string line; std::getline(in, line);)
      lines.push_back(line.substr(line.find("] ") + 2));
    return lines;
  }
  // Reads the file anew on each call, so it counts what has been written so far.
  int count_lines(std::string_view prefix) {
    int n = 0;
    for (const auto& line : log()) n += line.starts_with(prefix) ? 1 : 0;
    return n;
  }

  testing::TempDir home_;
  TestApp app_;
  StepCounter counter_;
  std::atomic<int> ticks_{0};
  // -1 stands for no tick yet, which 0 could not be told from a tick before the first step.
  std::atomic<int> steps_at_tick_{-1};
};

TEST_F(ScheduleTest, AStartWithoutARotationWritesOnlyItsStoppedLine) {
  struct Case {
    bool signed_in;
    std::uint32_t interval;
    const char* line;
  };
  for (const Case& c :
       {Case{false, 5, "auto_wallpaper_schedule=stopped signed_in=false interval_minutes=5"},
        Case{true, 0, "auto_wallpaper_schedule=stopped signed_in=true interval_minutes=0"}}) {
    // Each round starts without a log, so the comparison below sees this round's line and no
    // other.
    std::filesystem::remove(logs() / "wallpaper.log");
    set_state(c.signed_in, c.interval);
    // Made from a sleeper and a tick alone, the scheduler has no tick for following the monitors.
    // That is why the signed-in case with interval 0 starts no task at all.
    AutoWallpaperScheduler scheduler(counter_.sleeper(),
                                     [&](AppContext&) -> Result<void, CommandError> {
                                       ++ticks_;
                                       return {};
                                     });
    scheduler.restart(app_.context);
    // There is no task to join here: the line is written before `restart` returns.
    EXPECT_EQ(log(), std::vector<std::string>{c.line});
    auto slot = app_.state.auto_wallpaper_task->lock();
    EXPECT_FALSE(**slot) << c.line;
  }
  EXPECT_EQ(counter_.steps, 0);
  EXPECT_EQ(ticks_, 0);
}

TEST_F(ScheduleTest, TheFirstTickComesAfterSixtyStepsOfAOneMinuteInterval) {
  {
    // The block frees the lock before `restart`, which reads the same state.
    auto state = app_.state.bootstrap->lock();
    (*state)->last_wallpaper_photo_id = "p7";
    (*state)->settings.enabled_group_ids = {"g1", "g2"};
  }
  AutoWallpaperScheduler scheduler(counter_.sleeper(),
                                   [&](AppContext&) -> Result<void, CommandError> {
                                     steps_at_tick_ = counter_.steps.load();
                                     // Signing out inside the tick lets this cycle finish and then
                                     // ends the task, so there is exactly one tick to look at.
                                     set_state(false, 1);
                                     return {};
                                   });
  scheduler.restart(app_.context);
  // With instant steps the task may be over already. Its handle stays in the slot after an end of
  // its own, so it can still be joined.
  join_recorded();
  EXPECT_EQ(steps_at_tick_, 60);
  // The whole log in order: start, tick, result, stop. The reason is `disabled` because the state
  // is looked at after the cycle, not during a wait.
  EXPECT_EQ(log(),
            (std::vector<std::string>{
                "auto_wallpaper_schedule=started interval_minutes=1 "
                "last_wallpaper_photo_id=p7 enabled_group_count=2 photo_count=0",
                "auto_wallpaper_tick interval_seconds=60 last_wallpaper_photo_id=p7 photo_count=0",
                "auto_wallpaper_cycle=completed",
                "auto_wallpaper_schedule=stopped reason=disabled",
            }));
}

TEST_F(ScheduleTest, AStopOrASwitchOffDuringTheWaitEndsTheTaskWithinOneStep) {
  struct Case {
    bool stop;  // else the interval becomes 0
    const char* line;
  };
  for (const Case& c :
       {Case{true, "auto_wallpaper_schedule=stopped reason=cancelled_during_wait"},
        Case{false, "auto_wallpaper_schedule=stopped reason=disabled_during_wait"}}) {
    std::filesystem::remove(logs() / "wallpaper.log");
    set_state(true, 1);
    // A new counter for each round, so that step 5 comes again.
    StepCounter counter;
    AutoWallpaperScheduler scheduler(counter.sleeper(),
                                     [&](AppContext&) -> Result<void, CommandError> {
                                       ++ticks_;
                                       return {};
                                     });
    counter.on_step = [&](int n) {
      if (n != 5) return;
      // This runs inside the task's own step, so it works only because `stop` does not wait for
      // the task to end.
      if (c.stop) {
        // The slot is emptied by the stop, so the test keeps its own handle.
        scheduler.stop(app_.context);
      } else {
        set_state(true, 0);
      }
    };
    std::optional<JoinHandle<std::monostate>> handle;
    scheduler.restart(app_.context);
    {
      auto slot = app_.state.auto_wallpaper_task->lock();
      if (slot && **slot) handle = (**slot)->handle;
    }
    ASSERT_TRUE(handle);
    ASSERT_TRUE(handle->join().has_value());
    // The change made during step 5 is seen right after that step; a sixth one would mean that the
    // wait went on regardless.
    EXPECT_EQ(counter.steps, 5) << c.line;
    const auto lines = log();
    // The started line and the reason for the end, with no tick between them.
    ASSERT_EQ(lines.size(), 2u) << c.line;
    EXPECT_EQ(lines[1], c.line);
  }
  EXPECT_EQ(ticks_, 0);
}

TEST_F(ScheduleTest, AHeldJobLockSkipsOneTurnAndTheNextTickWaitsAWholeInterval) {
  std::promise<void> reached;
  std::promise<void> released;
  auto released_future = released.get_future();
  counter_.on_step = [&](int n) {
    // Step 60 ends the first turn, so 61 is the first step after the skip. Holding the task here
    // lets the test free the job lock between the two turns.
    if (n != 61) return;
    reached.set_value();
    released_future.wait();
  };
  AutoWallpaperScheduler scheduler(counter_.sleeper(),
                                   [&](AppContext&) -> Result<void, CommandError> {
                                     steps_at_tick_ = counter_.steps.load();
                                     set_state(false, 1);
                                     return {};
                                   });
  {
    // Taken before the task starts, so the turn at step 60 is sure to find it held.
    auto job = app_.state.wallpaper_job_lock->lock();
    ASSERT_TRUE(job);
    scheduler.restart(app_.context);
    // Once step 61 is reached the skip has been decided, and the lock may go at the end of the
    // block.
    reached.get_future().wait();
  }
  // The task goes on only after the job lock is free, so its turn at step 120 can take it.
  released.set_value();
  join_recorded();
  // 60 steps to the skipped turn and 60 more: the turn is not tried again as soon as the lock is
  // free.
  EXPECT_EQ(steps_at_tick_, 120);
  EXPECT_EQ(count_lines("auto_wallpaper_schedule=busy_skip"), 1);
  const auto lines = log();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1],
            "auto_wallpaper_schedule=busy_skip interval_seconds=60 last_wallpaper_photo_id=");
  // The skipped turn writes its own line and no tick line.
  EXPECT_EQ(count_lines("auto_wallpaper_tick "), 1);
}

TEST_F(ScheduleTest, FailingTicksAreLoggedAndTheTaskKeepsRunning) {
  AutoWallpaperScheduler scheduler(counter_.sleeper(),
                                   [&](AppContext&) -> Result<void, CommandError> {
                                     // The first two ticks fail; the third works and signs out,
                                     // which ends the task.
                                     if (++ticks_ <= 2)
                                       return std::unexpected(CommandError("APP_DATA_INIT_FAILED"));
                                     set_state(false, 1);
                                     return {};
                                   });
  scheduler.restart(app_.context);
  join_recorded();
  EXPECT_EQ(ticks_, 3);
  // Three whole intervals of 60 steps: a failure neither shortens nor stretches the wait that
  // follows it.
  EXPECT_EQ(counter_.steps, 180);
  EXPECT_EQ(count_lines("auto_wallpaper_cycle_failed code=APP_DATA_INIT_FAILED cause=-"), 2);
  EXPECT_EQ(count_lines("auto_wallpaper_cycle=completed"), 1);
}

// Every failed cycle's line reads the same way, whichever kind of error the
// tick gave: its code, then its cause.
TEST(CycleFailureLine, GivesTheCodeThenTheCause) {
  struct Case {
    CommandError error;
    std::string fields;
  };
  // A `cause` parameter is used alone, without the monitor or the advice key beside it, and
  // `error` serves the same way. With neither, the parameters and the status are listed as
  // `path=/a.jpg, status=3`. A dash stands for an empty cause and for the code that a plain error
  // lacks.
  const Case cases[] = {
      {CommandError("WALLPAPER_MONITOR_NOT_SET")
           .with_param_str("monitor", "xrandr:B (192, 0, 128x102)")
           .with_param_str("cause", "no session bus: gone")
           .with_param_str("adviceKey", "errors.DESKTOP_ADVICE_SETTINGS_SERVICE"),
       "code=WALLPAPER_MONITOR_NOT_SET cause=no session bus: gone"},
      {CommandError("WALLPAPER_DOWNLOAD_CLIENT_INIT_FAILED").with_param_str("error", "no TLS"),
       "code=WALLPAPER_DOWNLOAD_CLIENT_INIT_FAILED cause=no TLS"},
      {CommandError("WALLPAPER_FILE_NOT_EXISTS").with_param_str("path", "/a.jpg").with_status(3),
       "code=WALLPAPER_FILE_NOT_EXISTS cause=path=/a.jpg, status=3"},
      {CommandError("WALLPAPER_NO_SAVED_SELECTED"), "code=WALLPAPER_NO_SAVED_SELECTED cause=-"},
      {CommandError::plain("database is locked"), "code=- cause=database is locked"},
      {CommandError::plain(""), "code=- cause=-"},
  };
  for (const Case& c : cases) EXPECT_EQ(cycle_failure_fields(c.error), c.fields);
}

// The page shows why the last cycle failed, from the state it is pushed,
// until a cycle works again.
TEST_F(ScheduleTest, AFailedCycleStaysInTheStateUntilOneWorks) {
  const CommandError refused = CommandError("WALLPAPER_MONITOR_NOT_SET")
                                   .with_param_str("monitor", "xrandr:B")
                                   .with_param_str("cause", "refused")
                                   .with_param_str("adviceKey", "errors.DESKTOP_ADVICE_CHECK");
  // Filled on the task's thread without a lock; the test reads it only after the join.
  std::vector<std::optional<std::string>> seen;
  AutoWallpaperScheduler scheduler(counter_.sleeper(),
                                   [&](AppContext&) -> Result<void, CommandError> {
                                     const int n = ++ticks_;
                                     {
                                       // The tick sees what the cycle before it left in the state.
                                       // The block frees the lock before `set_state` takes the
                                       // same one, on which this thread would otherwise wait for
                                       // itself.
                                       auto state = app_.state.bootstrap->lock();
                                       seen.push_back((*state)->wallpaper_failure);
                                     }
                                     // Ticks 1 and 2 fail, 3 and 4 work, and the fourth also ends
                                     // the task.
                                     if (n == 4) set_state(false, 1);
                                     if (n <= 2) return std::unexpected(refused);
                                     return {};
                                   });
  scheduler.restart(app_.context);
  join_recorded();
  const std::string shown = text(refused);
  // Tick 1 finds nothing, ticks 2 and 3 find the failure of the cycle before, and tick 4 finds it
  // cleared by the third.
  EXPECT_EQ(seen,
            (std::vector<std::optional<std::string>>{std::nullopt, shown, shown, std::nullopt}));
  // Pushed when it came and when it went, not at every cycle.
  const auto pushed = app_.shell.events_named("bootstrap_updated");
  // Cycle 1 sets the failure and cycle 3 clears it. Cycle 2 brings the same failure and cycle 4
  // changes nothing, so neither is pushed.
  ASSERT_EQ(pushed.size(), 2u);
  // The failure is JSON text inside a JSON string, hence the escaped quotes.
  EXPECT_NE(
      pushed[0].payload.find(R"("wallpaperFailure":"{\"code\":\"WALLPAPER_MONITOR_NOT_SET\")"),
      std::string::npos)
      << pushed[0].payload;
  EXPECT_NE(pushed[1].payload.find(R"("wallpaperFailure":null)"), std::string::npos)
      << pushed[1].payload;
}

TEST_F(ScheduleTest, OverlappingStartsLeaveOneLiveTask) {
  counter_.pause = 1ms;
  // The threads that stepped since `from`: every live task steps each 1 ms.
  std::mutex stepping;
  std::set<std::thread::id> steppers;
  // At INT_MAX no step is recorded; the test lowers it once both starts are done.
  std::atomic<int> from{INT_MAX};
  counter_.on_step = [&](int n) {
    if (n < from) return;
    std::lock_guard lock(stepping);
    steppers.insert(std::this_thread::get_id());
  };
  AutoWallpaperScheduler scheduler(counter_.sleeper(),
                                   [&](AppContext&) -> Result<void, CommandError> { return {}; });
  // Declared outside the block, so that if the assert returns early the state's lock is freed
  // before these threads are joined. Joined under that lock, they would wait for it forever.
  std::jthread first;
  std::jthread second;
  {
    // Both starts get past their stop and wait at their look at the state,
    // so their stores meet.
    auto state = app_.state.bootstrap->lock();
    first = std::jthread([&] { scheduler.restart(app_.context); });
    second = std::jthread([&] { scheduler.restart(app_.context); });
    // Both threads are now blocked on the lock, and leaving the block lets them go on together.
    ASSERT_TRUE(testing::wait_until([&] { return app_.state.bootstrap->waiting() == 2; }));
  }
  first.join();
  second.join();
  // Both starts got as far as a task, so one of the two tasks must have been ended.
  ASSERT_EQ(count_lines("auto_wallpaper_schedule=started"), 2);
  // Leaves out the steps that were counted while the starts overlapped.
  from = counter_.steps + 1;
  // Over some forty steps of about 1 ms, a second live task would get its turns and show up with
  // its own thread.
  ASSERT_TRUE(testing::wait_until([&] { return counter_.steps >= from + 40; }));
  {
    // The live task goes on adding to the set while the test reads it.
    std::lock_guard lock(stepping);
    EXPECT_EQ(steppers.size(), 1u) << "a task that the slot does not record still runs";
  }
  // The one live task is the recorded one, and stopping it ends it.
  std::optional<JoinHandle<std::monostate>> recorded;
  {
    auto slot = app_.state.auto_wallpaper_task->lock();
    ASSERT_TRUE(slot && **slot);
    // Copied before the stop, which empties the slot.
    recorded = (**slot)->handle;
  }
  scheduler.stop(app_.context);
  EXPECT_TRUE(recorded->join().has_value());
}

// A watch of the test's: the task's notice callback, and whether the watch
// lives; the test sends notices from the task's own steps.
struct FakeWatches {
  // The count goes up when a watch is made and down when it is destroyed, so `alive` shows whether
  // the task still owns one.
  struct Watch final : MonitorChangeWatch {
    explicit Watch(FakeWatches& owner) : owner(owner) { ++owner.alive; }
    ~Watch() override { --owner.alive; }
    FakeWatches& owner;
  };
  MonitorWatchStart start() {
    return [this](AppContext&, MonitorsChanged changed) -> std::unique_ptr<MonitorChangeWatch> {
      // Each start replaces `notice`, so notices go to the task that started last.
      ++started;
      notice = std::move(changed);
      return std::make_unique<Watch>(*this);
    };
  }
  std::atomic<int> started{0};
  std::atomic<int> alive{0};
  // Not guarded: the tests call it from a task's steps, when the watch has already been made.
  MonitorsChanged notice;
};

TEST_F(ScheduleTest, SettledMonitorChangesTickForTheNewLayoutWithoutWaitingForTheInterval) {
  struct Case {
    std::vector<int> notices_at;  // steps after which a notice comes
    std::vector<int> change_ticks_at;
  };
  // The interval of 1 minute ticks after step 60, then after 60 more.
  for (const Case& c : {
           // Without a notice only the interval ticks, at steps 60 and 120; the run ends at 150.
           Case{{}, {}},
           Case{{10}, {13}},
           // A burst: one tick, three quiet steps after its last notice.
           Case{{10, 11, 12, 14}, {17}},
           // Two changes apart: two ticks, and the interval counts anew from each.
           Case{{10, 30}, {13, 33}},
           // A change settling on the interval's last step stands for that tick.
           Case{{57}, {60}},
       }) {
    std::filesystem::remove(logs() / "wallpaper.log");
    set_state(true, 1);
    StepCounter counter;
    FakeWatches watches;
    std::vector<int> change_ticks;
    std::vector<int> interval_ticks;
    // Separate ticks for the interval and for a change, each noting the step it came after. Both
    // vectors belong to the task's thread until the join.
    ScheduleTools tools{counter.sleeper(),
                        [&](AppContext&) -> Result<void, CommandError> {
                          interval_ticks.push_back(counter.steps);
                          return {};
                        },
                        [&](AppContext&) -> Result<void, CommandError> {
                          change_ticks.push_back(counter.steps);
                          return {};
                        },
                        watches.start()};
    AutoWallpaperScheduler scheduler(std::move(tools));
    counter.on_step = [&](int n) {
      EXPECT_EQ(watches.alive, 1) << "no watch while the task runs, at step " << n;
      // A notice during step 10 is followed by the quiet steps 11, 12 and 13, and the tick comes
      // after the last of them.
      if (std::ranges::find(c.notices_at, n) != c.notices_at.end()) watches.notice();
      // No tick of these cases falls on step 150, so the end does not compete with one.
      if (n == 150) set_state(false, 1);
    };
    scheduler.restart(app_.context);
    join_recorded();
    EXPECT_EQ(change_ticks, c.change_ticks_at);
    // The interval ticks 60 steps after the task's start or its last tick.
    std::vector<int> expected_interval;
    // Works out the interval's ticks from the changes. For changes at 13 and 33 the first due
    // step, 60, moves to 73 and then to 93; the next would be 153, past the end, so 93 is the only
    // one.
    int from = 0;
    std::size_t next_change = 0;
    while (true) {
      const int due = from + 60;
      // Equal counts as earlier: a change at 60 takes the place of the tick due at 60, and the
      // next one is due at 120.
      if (next_change < c.change_ticks_at.size() && c.change_ticks_at[next_change] <= due) {
        from = c.change_ticks_at[next_change++];
        continue;
      }
      if (due > 150) break;
      expected_interval.push_back(due);
      from = due;
    }
    EXPECT_EQ(interval_ticks, expected_interval);
    // The two kinds of tick write different lines, so each can be counted by its beginning.
    EXPECT_EQ(count_lines("auto_wallpaper_tick reason=monitors_changed last_wallpaper_photo_id= "
                          "photo_count=0"),
              static_cast<int>(c.change_ticks_at.size()));
    EXPECT_EQ(count_lines("auto_wallpaper_tick interval_seconds=60 "),
              static_cast<int>(expected_interval.size()));
    // One watch serves the whole task, through its waits and ticks.
    EXPECT_EQ(watches.started, 1);
    EXPECT_EQ(watches.alive, 0) << "the watch outlived its task";
  }
}

TEST_F(ScheduleTest, EachTaskWatchesTheMonitorsForItsOwnLife) {
  FakeWatches watches;
  StepCounter counter;
  // Slows the endless task down so that the test can look at it between steps.
  counter.pause = 1ms;
  AutoWallpaperScheduler scheduler(
      counter.sleeper(), [](AppContext&) -> Result<void, CommandError> { return {}; },
      watches.start());
  scheduler.restart(app_.context);
  // Waited for, since the watch need not be there yet when `restart` returns.
  ASSERT_TRUE(testing::wait_until([&] { return watches.alive == 1; }));
  // A restart ends the task and its watch within a step, and starts both anew.
  scheduler.restart(app_.context);
  // `alive` alone could still be the old watch; the second start together with one living watch
  // shows that the old one is gone.
  ASSERT_TRUE(testing::wait_until([&] { return watches.started == 2 && watches.alive == 1; }));
  scheduler.stop(app_.context);
  // `stop` does not wait for the task, so the watch goes a little later.
  ASSERT_TRUE(testing::wait_until([&] { return watches.alive == 0; }));
  // A start that finds no rotation wanted watches nothing.
  set_state(true, 0);
  scheduler.restart(app_.context);
  // Can be checked at once, because this restart started no task.
  EXPECT_EQ(watches.started, 2);
}

// With the rotation off the task only follows the monitors: a tick of its
// own once a change settles, none for the interval, and the task ends when
// the rotation is switched on (the restart that follows starts the rotation)
// or the user signs out.
TEST_F(ScheduleTest, WithTheRotationOffSettledMonitorChangesAreFollowed) {
  struct Case {
    std::vector<int> notices_at;
    std::vector<int> follow_ticks_at;
    bool sign_out;  // else the interval is set
    const char* end_line;
  };
  for (const Case& c : {
           Case{{}, {}, true, "auto_wallpaper_follow=stopped reason=disabled"},
           Case{{10}, {13}, false, "auto_wallpaper_follow=stopped reason=disabled"},
           Case{{10, 11, 12, 14, 100},
                {17, 103},
                true,
                "auto_wallpaper_follow=stopped reason=disabled"},
       }) {
    std::filesystem::remove(logs() / "wallpaper.log");
    set_state(true, 0);
    StepCounter counter;
    FakeWatches watches;
    std::vector<int> follow_ticks;
    int other_ticks = 0;
    const auto other = [&](AppContext&) -> Result<void, CommandError> {
      ++other_ticks;
      return {};
    };
    // The fifth tool is the tick for following. With it, a restart at interval 0 starts a task
    // where a scheduler without it starts none. The first two ticks share `other`, which must not
    // be called.
    ScheduleTools tools{counter.sleeper(), other, other, watches.start(),
                        [&](AppContext&) -> Result<void, CommandError> {
                          follow_ticks.push_back(counter.steps);
                          return {};
                        }};
    AutoWallpaperScheduler scheduler(std::move(tools));
    counter.on_step = [&](int n) {
      EXPECT_EQ(watches.alive, 1) << "no watch while the task runs, at step " << n;
      if (std::ranges::find(c.notices_at, n) != c.notices_at.end()) watches.notice();
      // Either change ends the task: signing out with the interval still 0, or an interval of 5
      // with the user still signed in.
      if (n == 200) set_state(!c.sign_out, c.sign_out ? 0 : 5);
    };
    scheduler.restart(app_.context);
    join_recorded();
    EXPECT_EQ(follow_ticks, c.follow_ticks_at);
    EXPECT_EQ(other_ticks, 0);
    // The task ends right after the step that changed the state.
    EXPECT_EQ(counter.steps, 200);
    const auto lines = log();
    ASSERT_GE(lines.size(), 3u);
    // The rotation is reported as stopped first, even though a task starts to follow the monitors
    // right after.
    EXPECT_EQ(lines[0], "auto_wallpaper_schedule=stopped signed_in=true interval_minutes=0");
    EXPECT_EQ(lines[1], "auto_wallpaper_follow=started");
    EXPECT_EQ(lines.back(), c.end_line);
    EXPECT_EQ(count_lines("auto_wallpaper_tick reason=monitors_changed rotation=off "
                          "last_wallpaper_photo_id= photo_count=0"),
              static_cast<int>(c.follow_ticks_at.size()));
    // These cycles report their result with the same line as those of the rotation.
    EXPECT_EQ(count_lines("auto_wallpaper_cycle=completed"),
              static_cast<int>(c.follow_ticks_at.size()));
    EXPECT_EQ(watches.alive, 0) << "the watch outlived its task";
  }
}

TEST_F(ScheduleTest, FollowingTheMonitorsWaitsForARunningJobAndEndsOnAStop) {
  set_state(true, 0);
  StepCounter counter;
  FakeWatches watches;
  std::atomic<int> follow_ticks{0};
  std::promise<void> reached;
  std::promise<void> released;
  auto released_future = released.get_future();
  // The ticks for the interval and for a change are left empty, since a task that only follows
  // does not call them.
  ScheduleTools tools{
      counter.sleeper(), {}, {}, watches.start(), [&](AppContext&) -> Result<void, CommandError> {
        ++follow_ticks;
        return {};
      }};
  AutoWallpaperScheduler scheduler(std::move(tools));
  counter.on_step = [&](int n) {
    // Settled three quiet steps later, after step 4.
    if (n == 1) watches.notice();
    // The change settles after step 4, while a job holds the lock.
    if (n == 5) reached.set_value();
    if (n == 5) released_future.wait();
  };
  {
    // Held from before the start until step 5 is reached, so the settled change is sure to meet a
    // running job.
    auto job = app_.state.wallpaper_job_lock->lock();
    ASSERT_TRUE(job);
    scheduler.restart(app_.context);
    reached.get_future().wait();
    // The change has settled, but its tick has to wait.
    EXPECT_EQ(follow_ticks, 0);
  }
  released.set_value();
  // The change is kept and ticks once the lock is free, without a second notice; a rotation's
  // interval turn would be skipped instead. Polled, because the number of steps it takes is not
  // fixed.
  ASSERT_TRUE(testing::wait_until([&] { return follow_ticks == 1; }));
  std::optional<JoinHandle<std::monostate>> handle;
  {
    auto slot = app_.state.auto_wallpaper_task->lock();
    ASSERT_TRUE(slot && **slot);
    handle = (**slot)->handle;
  }
  scheduler.stop(app_.context);
  ASSERT_TRUE(handle->join().has_value());
  // One change gives one tick, however many steps pass after it.
  EXPECT_EQ(follow_ticks, 1);
  EXPECT_EQ(log().back(), "auto_wallpaper_follow=stopped reason=cancelled");
}

TEST(ScheduleShutdown, AStoppedSchedulerLetsThePoolGo) {
  testing::TempDir home;
  std::atomic<bool> rescue{false};
  StepCounter counter;
  counter.pause = 5ms;
  // The way out if the pool never lets go: an exception from the sleeper ends the task, so the
  // test fails instead of hanging.
  counter.on_step = [&](int) {
    if (rescue) throw std::runtime_error("rescued");
  };
  AutoWallpaperScheduler scheduler(counter.sleeper(),
                                   [](AppContext&) -> Result<void, CommandError> { return {}; });
  // Held by pointer so that another thread can destroy it while this one watches the time.
  auto app = std::make_unique<TestApp>();
  app->env.set("APPDATA", home.path().string());
  {
    auto state = app->state.bootstrap->lock();
    (*state)->signed_in = true;
  }
  scheduler.restart(app->context);
  // Three steps show that the task is running, and in the middle of its wait, when the stop comes.
  ASSERT_TRUE(testing::wait_until([&] { return counter.steps >= 3; }));
  scheduler.stop(app->context);
  // Destroying the app waits for its pool, and the pool waits for a task that still runs.
  auto gone = std::async(std::launch::async, [&] { app.reset(); });
  const bool returned = gone.wait_for(30s) == std::future_status::ready;
  // Set before `get`, which would otherwise wait for the destruction without end.
  if (!returned) rescue = true;
  gone.get();
  EXPECT_TRUE(returned);
}

TEST(ScheduleShutdown, ARestartOnceThePoolIsClosedStartsNoRotation) {
  // As the program quits: its loop has ended and its pool is closed, and a
  // photo sync still running ends by restarting the rotation. A rotation
  // that started now would hold the pool's end, and the program, for good.
  testing::TempDir home;
  StepCounter counter;
  AutoWallpaperScheduler scheduler(counter.sleeper(),
                                   [](AppContext&) -> Result<void, CommandError> { return {}; });
  TestApp app;
  app.env.set("APPDATA", home.path().string());
  {
    auto state = app.state.bootstrap->lock();
    (*state)->signed_in = true;
  }
  // Closed before the restart, so the pool is handed a task that it will not run.
  app.pool.close();
  scheduler.restart(app.context);
  std::optional<JoinHandle<std::monostate>> handle;
  {
    auto slot = app.state.auto_wallpaper_task->lock();
    // The slot still records a task with a handle, so whoever looks there finds something to join.
    ASSERT_TRUE(slot && **slot && (**slot)->handle);
    handle = (**slot)->handle;
  }
  const auto joined = handle->join();
  // The join returns with an error instead of waiting for a task that will not run.
  ASSERT_FALSE(joined);
  EXPECT_EQ(joined.error().description, "task was cancelled");
  // The task's body was never entered: it did not take even one step.
  EXPECT_EQ(counter.steps, 0);
}

}  // namespace
}  // namespace tovanel
