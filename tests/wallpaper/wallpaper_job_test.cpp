// The whole `set_wallpaper` job over a seeded database and a desktop in memory.
#include "wallpaper/wallpaper_job.hpp"

#include <gtest/gtest.h>

#include "app/command_table.hpp"
#include "bridge/dispatcher.hpp"
#include "fakes/reply_log.hpp"
#include "wallpaper/wallpaper_job_fixture.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::WallpaperJobFixture;

// The single 320 by 180 monitor most runs here are planned for. Its device path reappears in the
// log lines and is the handle for making it fail.
const NativeMonitor kOnly{"xrandr:A", 0, 0, 320, 180};

// Reads the photo id from the state in memory, not from the database. The value is copied out
// before the guard lets go.
std::optional<std::string> remembered(WallpaperJobFixture& f) {
  auto state = f.app().state.bootstrap->lock();
  return (*state)->last_wallpaper_photo_id;
}

// One full run with two good photos and one file that is no image. It pins the order of progress
// events, schedule calls and log lines, and checks that the new photo id agrees in the reply, the
// event and the stored settings.
TEST(WallpaperJob, ReportsEachStageInOrderAndRepliesWithTheNewState) {
  WallpaperJobFixture f;
  f.app().desktop.set_monitors({kOnly});
  f.seed_local(2);
  // Seeding stores just the path, so the file may follow on the next line. Its folder already
  // exists because seed_local() drew pictures there.
  f.seed({{.id = "unreadable", .original = (f.home.path() / "pictures" / "bad.png").string()}});
  testing::write_file(f.home.path() / "pictures" / "bad.png", "not a picture");

  // p2 is asked for, yet p1 is the id remembered below; p2 shows up in the job's log lines as the
  // request.
  const auto result = set_wallpaper(f.context(), "p2");
  ASSERT_TRUE(result) << result.error();
  // The step numbers go from 3 to 5: in between, the renders report with their own count, from 0/2
  // to 2/2, for one monitor and two readable photos.
  EXPECT_EQ(f.progress(), (std::vector<std::string>{
                              "0 prepare Preparing wallpaper",
                              "1 prepare Preparing wallpaper candidates",
                              "2 resolve Resolving original photos",
                              "3 plan Planning monitor wallpapers",
                              "0/2 render WALLPAPER_RENDERING",
                              "1/2 render WALLPAPER_RENDERING",
                              "2/2 render WALLPAPER_RENDERING",
                              "5 apply Applying the wallpaper",
                              "6 finalize Saving wallpaper state",
                              "6 completed Wallpaper applied",
                          }));
  // The state event must come last, after the "completed" progress event, and carry the new photo
  // id.
  const auto events = f.app().shell.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, "bootstrap_updated");
  EXPECT_EQ(json::parse(events.back().payload)["lastWallpaperPhotoId"], "p1");
  // A skipped photo is reported by its file name, not by its id "unreadable".
  EXPECT_EQ(result->skipped_images, std::vector<std::string>{"bad.png"});
  EXPECT_EQ(result->bootstrap.last_wallpaper_photo_id, "p1");
  EXPECT_EQ(result->bootstrap.settings.last_wallpaper_photo_id, "p1");
  const auto stored =
      fetch_desktop_settings(f.app().database, f.dirs(), WallpaperJobFixture::kUser);
  // The first test is for a read that worked, the second for a settings row that exists.
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ((*stored)->last_wallpaper_photo_id, "p1");
  // The rotation is stopped before the job and restarted after it, with the interval from the
  // state in the reply.
  EXPECT_EQ(f.app().wallpaper_schedule.calls(),
            (std::vector<std::string>{
                "stop", "restart signed_in=true interval=" +
                            std::to_string(result->bootstrap.settings.interval_minutes)}));
  const auto log = f.log_messages();
  // Guards the fixed indexes 0 to 3 below.
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0], "wallpaper_immediate=stop_periodic_start");
  EXPECT_EQ(log[1], "wallpaper_immediate=stop_periodic_completed");
  EXPECT_EQ(log[2], "wallpaper_job=started source=command photo_id=p2");
  EXPECT_EQ(log[3], "wallpaper_immediate=job_started");
  EXPECT_EQ(log.back(), "wallpaper_immediate=restart_periodic_completed");
  EXPECT_EQ(f.log_lines_with("wallpaper_applied").size(), 1u);
  // This line says source=manual, whereas the job's own lines say source=command.
  EXPECT_TRUE(f.log_lines_with("wallpaper_applied")[0].starts_with(
      "wallpaper_applied source=manual monitor=xrandr:A "))
      << f.log_lines_with("wallpaper_applied")[0];
  EXPECT_EQ(f.log_lines_with("wallpaper_job=completed"),
            std::vector<std::string>{"wallpaper_job=completed source=command photo_id=p2"});
}

// Nothing is seeded, so the selection is empty. The job logs that, fails, and still restarts the
// rotation it had stopped.
TEST(WallpaperJob, NoSavedSelectionFailsAfterItsSelectionLineAndRestartsTheRotation) {
  WallpaperJobFixture f;
  f.app().desktop.set_monitors({kOnly});
  const auto result = set_wallpaper(f.context(), std::nullopt);
  ASSERT_FALSE(result);
  EXPECT_EQ(text(result.error()), R"({"code":"WALLPAPER_NO_SAVED_SELECTED"})");
  // The selection line is written even for zero candidates, before the error is returned.
  EXPECT_EQ(
      f.log_lines_with("wallpaper_selection_db_all"),
      std::vector<std::string>{"wallpaper_selection_db_all candidate_count=0 candidate_ids="});
  EXPECT_EQ(f.log_lines_with("wallpaper_job=started"),
            std::vector<std::string>{"wallpaper_job=started source=command photo_id="});
  EXPECT_EQ(f.log_lines_with("wallpaper_immediate=job_failed"),
            std::vector<std::string>{
                R"(wallpaper_immediate=job_failed error={"code":"WALLPAPER_NO_SAVED_SELECTED"})"});
  // The size is asserted first because both entries are indexed. The interval is left out of the
  // check.
  const auto calls = f.app().wallpaper_schedule.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], "stop");
  EXPECT_TRUE(calls[1].starts_with("restart signed_in=true")) << calls[1];
  // A failed run does not announce a new state.
  EXPECT_TRUE(f.app().shell.events_named("bootstrap_updated").empty());
}

TEST(WallpaperJob, ABrokenJobLockFailsAtOnceWithoutARestart) {
  WallpaperJobFixture f;
  // With a usable photo in place, the failure cannot come from an empty selection.
  f.seed_local(1);
  try {
    auto held = f.app().state.wallpaper_job_lock->lock();
    // Throwing while `held` is alive destroys the guard during unwinding, which leaves the lock
    // broken for later callers. The catch swallows the exception so that the test goes on.
    throw 1;
  } catch (int) {
  }
  const auto result = set_wallpaper(f.context(), std::nullopt);
  ASSERT_FALSE(result);
  EXPECT_EQ(text(result.error()), R"({"code":"WALLPAPER_JOB_LOCK_FAILED"})");
  // Unlike a failure inside the job, this one leaves the rotation stopped: no restart follows.
  EXPECT_EQ(f.app().wallpaper_schedule.calls(), std::vector<std::string>{"stop"});
  // "started" is the last line, so neither a job_failed nor a restart line is logged.
  EXPECT_EQ(f.log_messages().back(), "wallpaper_job=started source=command photo_id=");
}

TEST(WallpaperJob, WithoutMonitorsOnePhotoCoversTheWholeDesktop) {
  WallpaperJobFixture f;
  // Leaves the shell with neither a monitor list nor a primary one; the desktop gets no monitors
  // either.
  f.app().shell.set_monitors({}, std::nullopt);
  f.seed_local(2);
  const auto result = set_wallpaper(f.context(), std::nullopt);
  ASSERT_TRUE(result) << result.error();
  // The plan, render and apply stages are absent: the run goes from resolving straight to saving.
  EXPECT_EQ(f.progress(), (std::vector<std::string>{
                              "0 prepare Preparing wallpaper",
                              "1 prepare Preparing wallpaper candidates",
                              "2 resolve Resolving original photos",
                              "6 finalize Saving wallpaper state",
                              "6 completed Wallpaper applied",
                          }));
  const std::string p1 = (f.home.path() / "pictures" / "p1.png").string();
  // The original file itself is set for the whole desktop, and the log below names that same path
  // as the rendered one.
  EXPECT_EQ(f.app().desktop.calls().back(), "set_all " + p1);
  EXPECT_EQ(result->bootstrap.last_wallpaper_photo_id, "p1");
  // The resolution is the photo's own 64x48, the default size of picture(), and the scores stand
  // at 1.0000.
  EXPECT_EQ(f.log_lines_with("wallpaper_applied"),
            std::vector<std::string>{
                "wallpaper_applied source=manual monitor=single-display display_name=Single "
                "Display resolution=64x48 photo_id=p1 mode=fit score=1.0000 aspect_score=1.0000 "
                "resolution_score=1.0000 orientation_score=1.0000 reused=false fallback=false "
                "rendered_path=" +
                p1});
}

TEST(WallpaperJob, AFailedSettingsSaveStillSucceedsWithTheNewPhotoInMemory) {
  WallpaperJobFixture f;
  f.app().desktop.set_monitors({kOnly});
  f.seed_local(1);
  // The trigger aborts each insert into the settings table, so the save fails while the rest of
  // the database stays writable.
  f.exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON desktop_settings BEGIN "
      "SELECT RAISE(ABORT, 'settings are read only'); END");
  const auto result = set_wallpaper(f.context(), std::nullopt);
  ASSERT_TRUE(result) << result.error();
  // The wallpaper is already on the desktop by then, so memory and reply move on to p1 and the
  // failed save is merely logged.
  EXPECT_EQ(remembered(f), "p1");
  EXPECT_EQ(result->bootstrap.last_wallpaper_photo_id, "p1");
  const auto failed = f.log_lines_with("wallpaper_settings_persist_failed");
  ASSERT_EQ(failed.size(), 1u);
  // Compared up to "error=", since the text behind it comes from the database layer.
  EXPECT_TRUE(failed[0].starts_with(
      "wallpaper_settings_persist_failed source=manual primary_photo_id=p1 error="))
      << failed[0];
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM desktop_settings"), 0);
}

// A run in which no monitor gets an image must not claim success nor move on.
TEST(WallpaperJob, EveryRenderFailingLeavesTheWallpaperStateAsItWas) {
  WallpaperJobFixture f;
  f.app().desktop.set_monitors({kOnly});
  f.seed_local(2);
  // A first run that works fills the cache, the rotation index and the playlist, so that the
  // second has something to leave alone.
  ASSERT_TRUE(set_wallpaper(f.context(), std::nullopt));
  const auto cache_before = f.texts("SELECT photo_id FROM monitor_wallpaper_cache");
  const long long next_before = f.count("SELECT next_index FROM wallpaper_rotation_state");
  const auto cursor_before = (**f.app().playlist.storage().lock())->cursor;
  // progress() covers all events since the fixture was built; this count marks where the second
  // run's events begin.
  const std::size_t completed_before = f.progress().size();

  // The rendered images are gone and none can be written again.
  const fs::path folder = f.dirs().wallpaper / f.device_id();
  // The folder has to move away before a plain file can take its name. With that file in place the
  // folder cannot be created again, so no render can be saved.
  fs::rename(folder, f.home.path() / "moved");
  testing::write_file(folder, "in the way");
  const auto failed = set_wallpaper(f.context(), std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_EQ(text(failed.error()), R"({"code":"WALLPAPER_RESOLVE_FAILED"})");
  EXPECT_EQ(f.texts("SELECT photo_id FROM monitor_wallpaper_cache"), cache_before);
  EXPECT_EQ(f.count("SELECT next_index FROM wallpaper_rotation_state"), next_before);
  EXPECT_EQ((**f.app().playlist.storage().lock())->cursor, cursor_before);
  EXPECT_EQ(remembered(f), "p1");
  // No record of a rendered image may remain once the files are gone.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM wallpaper_rendered_images"), 0);
  const auto all = f.progress();
  // Looks at the second run's events alone; "6 " would match both "finalize" and "completed".
  for (std::size_t i = completed_before; i < all.size(); ++i) {
    EXPECT_FALSE(all[i].starts_with("6 ")) << all[i];
  }
  // The one event is from the first run.
  EXPECT_EQ(f.app().shell.events_named("bootstrap_updated").size(), 1u);
}

// What the page shows of a failed timed cycle goes with the first change
// that works, and stays through one that fails.
TEST(WallpaperJob, AWorkingChangeClearsAFailedCycleAndAFailingOneKeepsIt) {
  const std::string failure = R"({"code":"WALLPAPER_MONITOR_NOT_SET"})";
  // The same setup runs twice, and the fixture is built inside the loop so that the second pass
  // starts clean.
  for (const bool refused : {false, true}) {
    WallpaperJobFixture f;
    f.app().desktop.set_monitors({kOnly});
    f.seed_local(1);
    {
      // The inner scope releases the state before set_wallpaper runs, which needs the same lock.
      auto state = f.app().state.bootstrap->lock();
      (*state)->wallpaper_failure = failure;
    }
    // With its single monitor refusing the image, no monitor is changed and the whole run counts
    // as failed.
    if (refused) f.app().desktop.fail_monitor(kOnly.device_path, "refused");
    const auto result = set_wallpaper(f.context(), std::nullopt);
    ASSERT_EQ(result.has_value(), !refused);
    auto state = f.app().state.bootstrap->lock();
    if (refused) {
      EXPECT_EQ((*state)->wallpaper_failure, failure);
    } else {
      EXPECT_EQ((*state)->wallpaper_failure, std::nullopt);
      EXPECT_EQ(result->bootstrap.wallpaper_failure, std::nullopt);
    }
  }
}

// Goes through the dispatcher and the command table instead of calling the function, so it also
// covers the command's name, empty arguments and the JSON form of the reply.
TEST(WallpaperJob, TheCommandRepliesWithTheStateAndTheSkippedImages) {
  WallpaperJobFixture f;
  f.app().desktop.set_monitors({kOnly});
  f.seed_local(1);
  Dispatcher dispatcher(f.context(), command_table());
  testing::ReplyLog log;
  dispatcher.handle(CommandCall{"set_wallpaper", json::object(), "main"}, log.responder());
  // Waits for the reply instead of assuming that handle() has finished the job when it returns.
  const auto replies = log.wait_for(1);
  ASSERT_EQ(replies.size(), 1u);
  ASSERT_TRUE(replies[0].resolved) << replies[0].text;
  const auto reply = json::parse(replies[0].text);
  EXPECT_EQ(reply["bootstrap"]["lastWallpaperPhotoId"], "p1");
  // Without skipped photos the reply holds an empty list, not null.
  EXPECT_EQ(reply["skippedImages"], json::array());
}

}  // namespace
}  // namespace tovanel
