// The lock screen follows what the main monitor shows.
#include "wallpaper/lock_screen_sync.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "fakes/app_with_data.hpp"
#include "support/temp_dir.hpp"
#include "wallpaper/desktop_failure.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::AppWithData;

// Gives each test an app whose desktop and lock screen are fakes, with two monitors and one
// existing picture that no monitor shows yet.
class LockScreenSyncTest : public ::testing::Test {
 protected:
  LockScreenSyncTest() {
    // Four letters are enough, since the tests compare paths and never look at pixels.
    testing::write_file(picture_, "jpeg");
    // The main monitor, the one at the origin, is listed second, so code that simply took the
    // first entry would fail.
    fixture_.app.desktop.set_monitors(
        {{"xrandr:RIGHT", 1920, 0, 1920, 1080}, {"xrandr:LEFT", 0, 0, 1920, 1080}});
  }
  void show_on(const std::string& device, const fs::path& image) {
    // A failed assertion ends this helper but not the test that called it.
    ASSERT_TRUE(fixture_.app.desktop.apply_monitor_wallpapers({{device, image, 0, 0, 1920, 1080}}));
  }
  std::string log_text() {
    const fs::path log = fixture_.data_root() / "logs" / "wallpaper.log";
    // A log that was never written reads as empty text, so tests can compare it without checking
    // for the file.
    return fs::exists(log) ? testing::read_file(log) : "";
  }

  AppWithData fixture_;
  // Must stay declared before picture_, whose initializer uses its path.
  testing::TempDir pictures_;
  fs::path picture_ = pictures_.path() / "shown.jpg";
};

TEST_F(LockScreenSyncTest, TheMainMonitorsPicture) {
  testing::write_file(pictures_.path() / "other.jpg", "jpeg");
  show_on("xrandr:RIGHT", pictures_.path() / "other.jpg");
  // False is a success in which nothing was set, as distinct from an error: only the other monitor
  // has a picture so far.
  EXPECT_EQ(apply_lock_screen_now(fixture_.context()), false);
  show_on("xrandr:LEFT", picture_);
  EXPECT_EQ(apply_lock_screen_now(fixture_.context()), true);
  const auto calls = fixture_.app.lock_screen.calls();
  // One call in total shows that the earlier attempt never reached the lock screen.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].image, picture_);
}

// The failure the page shows: its cause, and what to do about it.
CommandError not_set(std::string cause, const char* advice = "errors.DESKTOP_ADVICE_CHECK") {
  // The tests compare whole errors, so the code, the cause text and the advice key must all match.
  return CommandError(kLockScreenNotSetCode)
      .with_param_str("cause", cause)
      .with_param_str("adviceKey", advice);
}

TEST_F(LockScreenSyncTest, FailuresSayTheirCauseAndWhatToDo) {
  auto& app = fixture_.context();
  // Without a picture on the main monitor the calls below would return false before the lock
  // screen had a chance to fail.
  show_on("xrandr:LEFT", picture_);
  fixture_.app.lock_screen.fail_with(
      DesktopError{"failed to set lock screen image", "the schema is missing"});
  EXPECT_EQ(apply_lock_screen_now(app),
            std::unexpected(not_set("failed to set lock screen image: the schema is missing")));

  // The fault kind changes only the advice; the cause is still the message and the detail joined
  // by a colon.
  fixture_.app.lock_screen.fail_with(DesktopError{"failed to set lock screen image",
                                                  "dconf kept the old value",
                                                  DesktopFault::SettingsNotKept});
  EXPECT_EQ(apply_lock_screen_now(app),
            std::unexpected(not_set("failed to set lock screen image: dconf kept the old value",
                                    "errors.DESKTOP_ADVICE_SETTINGS_STORE")));

  // An exception must come back as the same kind of error instead of escaping. Only the code is
  // checked, not the wording.
  fixture_.app.lock_screen.throw_on_set();
  const auto thrown = apply_lock_screen_now(app);
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error().code(), kLockScreenNotSetCode);

  // The cause is now the desktop's own, because the current picture is looked up before anything
  // is set.
  fixture_.app.desktop.fail_connection(
      DesktopError{"cannot reach the desktop's display server", "no display"});
  EXPECT_EQ(apply_lock_screen_now(app),
            std::unexpected(not_set("cannot reach the desktop's display server: no display")));
}

TEST_F(LockScreenSyncTest, ALockScreenWithAPictureOfItsOwnIsSaidSoWithOrWithoutAWallpaper) {
  auto& app = fixture_.context();
  const AppDataDirs dirs = fixture_.dirs();
  const OwnPictureLockScreen own("XFCE");
  ASSERT_TRUE(own.refusal());
  // The fake repeats the refusal of the real class, so the log text checked below is the real
  // wording.
  fixture_.app.lock_screen.refuse_with(*own.refusal());
  const auto said = std::unexpected(CommandError(kLockScreenOwnPicture));
  // With no wallpaper the plain answer would be false, so the refusal has to be checked before the
  // picture is looked up.
  EXPECT_EQ(apply_lock_screen_now(app), said) << "no wallpaper yet";
  sync_lockscreen_after_wallpaper(app, dirs, true);
  show_on("xrandr:LEFT", picture_);
  EXPECT_EQ(apply_lock_screen_now(app), said) << "a wallpaper";
  sync_lockscreen_after_wallpaper(app, dirs, true);
  const std::string line =
      "[2023-11-14T22:13:20+00:00] lockscreen_sync=skipped reason=desktop_own_lock_screen "
      "detail=the lock screen of XFCE shows a picture of its own, which this program does not "
      "set\n";
  // Two lines for two syncs: the direct calls above return their error and log nothing.
  EXPECT_EQ(log_text(), line + line);
  EXPECT_TRUE(fixture_.app.lock_screen.calls().empty());
}

TEST_F(LockScreenSyncTest, APictureThatVanishedInBetweenIsNamed) {
  // The desktop names a file that was never created, as if it had been deleted after it was set.
  fixture_.app.desktop.answer_current(std::optional<fs::path>(pictures_.path() / "gone.jpg"));
  EXPECT_EQ(apply_lock_screen_now(fixture_.context()),
            std::unexpected(not_set("잠금화면 이미지 파일이 없습니다: " +
                                    (pictures_.path() / "gone.jpg").string())));
  EXPECT_TRUE(fixture_.app.lock_screen.calls().empty());
}

TEST_F(LockScreenSyncTest, AfterAWallpaperChangeTheOutcomeGoesToTheLogOnly) {
  auto& app = fixture_.context();
  const AppDataDirs dirs = fixture_.dirs();
  sync_lockscreen_after_wallpaper(app, dirs, true);
  show_on("xrandr:LEFT", picture_);
  // With false the sync does nothing: the expected log has no line for it, and the call count at
  // the end leaves it out.
  sync_lockscreen_after_wallpaper(app, dirs, false);
  sync_lockscreen_after_wallpaper(app, dirs, true);
  // An empty detail must leave no colon behind the message; the next failure has one and shows the
  // joined form.
  fixture_.app.lock_screen.fail_with(DesktopError{"failed to set lock screen image", {}});
  sync_lockscreen_after_wallpaper(app, dirs, true);
  fixture_.app.lock_screen.fail_with(
      DesktopError{"failed to set lock screen image", "GSettings key kept its old value"});
  sync_lockscreen_after_wallpaper(app, dirs, true);
  const std::string time = "[2023-11-14T22:13:20+00:00] ";
  EXPECT_EQ(log_text(),
            time + "lockscreen_sync=skipped reason=no_primary_or_unsupported\n" + time +
                "lockscreen_sync=applied\n" + time +
                "lockscreen_sync=failed error=failed to set lock screen image\n" + time +
                "lockscreen_sync=failed error=failed to set lock screen image: GSettings key kept "
                "its old value\n");
  // The applied sync and the two failures reached the lock screen. The skipped and the
  // switched-off ones did not.
  EXPECT_EQ(fixture_.app.lock_screen.calls().size(), 3u);
}

}  // namespace
}  // namespace tovanel
