// XFCE's own desktop (xfdesktop under xfwm4, settings in xfconfd) showing a
// guest's folder made the wallpaper, then the next rotation, on a display
// with two real outputs, on displays split by hand into monitors with their
// output and monitors without one, which xfdesktop's window may cover; and
// after each change of the outputs; and its lock screen, which the program
// does not set, said so after a change and on the settings page's request.
#include <gtest/gtest.h>

#include "desktops/guest_wallpaper_run.hpp"
#include "desktops/watched_rotation.hpp"
#include "desktops/x_monitor_changes.hpp"
#include "support/desktop_session.hpp"
#include "support/dummy_display.hpp"
#include "support/virtual_display.hpp"
#include "wallpaper/desktop_failure.hpp"
#include "wallpaper/lock_screen_sync.hpp"

namespace tovanel {
namespace {

using namespace std::chrono_literals;
using testing::GuestWallpaperRun;
using testing::Rgb;

constexpr auto kPatience = 60s;

void start_xfce(testing::DesktopSession& session) {
  session.start({"xfwm4", "--compositor=off"});
  // A desktop mapped before the window manager is ready keeps the size of
  // the first monitor.
  ASSERT_TRUE(session.wait_for_window_manager(kPatience)) << "xfwm4 did not start";
  session.start({"xfdesktop"});
  ASSERT_TRUE(session.wait_for_window("xfdesktop", kPatience)) << "xfdesktop did not start";
}

TEST(XfceDesktop, EachOutputShowsItsMonitorsPhotoWhateverTheMonitorIsCalled) {
  testing::DummyDisplay display(800, 600);
  if (display.failure()) GTEST_SKIP() << *display.failure();
  // A monitor named by its user, as a split or renamed screen is: XFCE still
  // knows it by its output, DUMMY0.
  ASSERT_EQ(testing::run_on_display(display.name(), {"xrandr", "--setmonitor", "desk-left",
                                                     "800/211x600/158+0+0", "DUMMY0"}),
            0);
  testing::DesktopSession session(display.name(), "XFCE");
  ASSERT_FALSE(session.bus_address().empty());
  session.enter();
  start_xfce(session);

  GuestWallpaperRun run(session);
  ASSERT_TRUE(run.select_guest_folder());
  const auto monitors = run.monitors();
  ASSERT_EQ(monitors.size(), 2u);
  EXPECT_EQ(monitors[0].device_path, "xrandr:desk-left");
  EXPECT_EQ(monitors[1].device_path, "xrandr:DUMMY1");

  const auto skipped = run.set_wallpaper();
  ASSERT_TRUE(skipped) << skipped.error();
  EXPECT_TRUE(skipped->empty());
  EXPECT_TRUE(run.log_lines_with("failed to set wallpaper").empty());
  const std::map<std::string, bool> by_xfce{{"xrandr:desk-left", true}, {"xrandr:DUMMY1", true}};
  expect_shown(run, display.name(), "the job", by_xfce);
  const auto first = run.last_applied_colours();
  EXPECT_NE(first.at("xrandr:desk-left"), first.at("xrandr:DUMMY1"));

  const auto ticked = run.tick();
  ASSERT_TRUE(ticked) << ticked.error();
  EXPECT_NE(run.last_applied_colours(), first) << "the rotation did not move on";
  expect_shown(run, display.name(), "the tick", by_xfce);
}

TEST(XfceDesktop, ItsLockScreenIsSaidToShowItsOwnPictureAfterASetThatWorked) {
  const struct {
    const char* name;
    bool two_monitors;
  } cases[] = {{"two monitors", true}, {"one monitor", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::DummyDisplay display(800, 600);
    if (display.failure()) GTEST_SKIP() << *display.failure();
    if (!c.two_monitors) {
      ASSERT_EQ(testing::run_on_display(display.name(), {"xrandr", "--output", "DUMMY1", "--off"}),
                0);
    }
    testing::DesktopSession session(display.name(), "XFCE");
    ASSERT_FALSE(session.bus_address().empty());
    session.enter();
    start_xfce(session);

    GuestWallpaperRun run(session);
    ASSERT_TRUE(run.select_guest_folder());
    ASSERT_EQ(run.monitors().size(), c.two_monitors ? 2u : 1u);
    const auto skipped = run.set_wallpaper();
    ASSERT_TRUE(skipped) << skipped.error();
    EXPECT_TRUE(run.log_lines_with("failed to set wallpaper").empty());
    EXPECT_EQ(run.log_lines_with("lockscreen_sync="),
              std::vector<std::string>{
                  "lockscreen_sync=skipped reason=desktop_own_lock_screen detail=the lock screen "
                  "of XFCE shows a picture of its own, which this program does not set"});
    // "Apply to the lock screen now": not "no wallpaper yet", nor a failure.
    const auto applied = apply_lock_screen_now(run.app());
    ASSERT_FALSE(applied) << "answered " << *applied;
    EXPECT_EQ(text(applied.error()), R"({"code":"LOCK_SCREEN_OWN_PICTURE"})");
  }
}

TEST(XfceDesktop, AMonitorWithoutAnOutputShowsTheRootWindowsPicture) {
  testing::VirtualDisplay display;
  // Xvfb's one output goes to the left monitor; the right one has none, and
  // XFCE's desktop does not reach it.
  ASSERT_EQ(testing::run_on_display(display.name(), {"xrandr", "--setmonitor", "split-left",
                                                     "640/170x800/210+0+0", "screen"}),
            0);
  ASSERT_EQ(testing::run_on_display(display.name(), {"xrandr", "--setmonitor", "split-right",
                                                     "640/170x800/210+640+0", "none"}),
            0);
  testing::DesktopSession session(display.name(), "XFCE");
  ASSERT_FALSE(session.bus_address().empty());
  session.enter();
  start_xfce(session);

  GuestWallpaperRun run(session);
  ASSERT_TRUE(run.select_guest_folder());
  const auto skipped = run.set_wallpaper();
  ASSERT_TRUE(skipped) << skipped.error();
  EXPECT_TRUE(run.log_lines_with("failed to set wallpaper").empty());
  expect_shown(run, display.name(), "the job",
               {{"xrandr:split-left", true}, {"xrandr:split-right", false}});
}

TEST(XfceDesktop, EachOutputShowsItsMonitorsPhotoAfterEveryMonitorChange) {
  testing::check_x_monitor_changes("XFCE", start_xfce, true);
}

// With the rotation off the photos stay, and a monitor unplugged still leaves
// the other one its photo in a picture made for it, not the picture of the
// two squeezed: the same photo, the rotation's position untouched.
TEST(XfceDesktop, WithTheRotationOffTheMonitorLeftShowsItsPhotoAfterAnotherIsUnplugged) {
  testing::DummyDisplay display(800, 600);
  if (display.failure()) GTEST_SKIP() << *display.failure();
  testing::DesktopSession session(display.name(), "XFCE");
  ASSERT_FALSE(session.bus_address().empty());
  session.enter();
  start_xfce(session);
  GuestWallpaperRun run(session);
  ASSERT_TRUE(run.select_guest_folder());
  ASSERT_EQ(run.monitors().size(), 2u);
  const auto skipped = run.set_wallpaper();
  ASSERT_TRUE(skipped) << skipped.error();
  const std::map<std::string, bool> by_xfce{{"xrandr:DUMMY0", true}, {"xrandr:DUMMY1", true}};
  expect_shown(run, display.name(), "the job", by_xfce);
  const Rgb first = run.last_applied_colours().at("xrandr:DUMMY0");

  testing::WatchedRotation rotation(run, kPatience, testing::WatchedRotation::Interval::Off);
  ASSERT_TRUE(rotation.watching()) << "the monitors are not watched with the rotation off";
  ASSERT_EQ(testing::run_on_display(display.name(), {"xrandr", "--output", "DUMMY1", "--off"}), 0);
  ASSERT_EQ(run.monitors().size(), 1u);
  const auto followed = rotation.wait_for_tick_for_current_monitors(kPatience);
  ASSERT_TRUE(followed) << followed.error();
  EXPECT_EQ(run.last_applied_colours().at("xrandr:DUMMY0"), first);
  expect_shown(run, display.name(), "after DUMMY1 was unplugged", {{"xrandr:DUMMY0", true}});
  EXPECT_EQ(run.log_lines_with("auto_wallpaper_tick reason=monitors_changed rotation=off").size(),
            1u);
}

TEST(XfceDesktop, AMonitorSplitOffAnOutputShowsItsPhotoInTheDesktopsPicture) {
  testing::DummyDisplay display(800, 600);
  if (display.failure()) GTEST_SKIP() << *display.failure();
  // DUMMY0 split in two, its right half a monitor without an output: XFCE's
  // window covers it with DUMMY1's, and draws there only what its spanning
  // picture has in that place.
  ASSERT_EQ(testing::run_on_display(display.name(), {"xrandr", "--setmonitor", "split-left",
                                                     "400/106x600/158+0+0", "DUMMY0"}),
            0);
  ASSERT_EQ(testing::run_on_display(display.name(), {"xrandr", "--setmonitor", "split-right",
                                                     "400/106x600/158+400+0", "none"}),
            0);
  testing::DesktopSession session(display.name(), "XFCE");
  ASSERT_FALSE(session.bus_address().empty());
  session.enter();
  start_xfce(session);

  GuestWallpaperRun run(session);
  ASSERT_TRUE(run.select_guest_folder());
  ASSERT_EQ(run.monitors().size(), 3u);
  const auto skipped = run.set_wallpaper();
  ASSERT_TRUE(skipped) << skipped.error();
  EXPECT_TRUE(run.log_lines_with("failed to set wallpaper").empty());
  const std::map<std::string, bool> by_xfce{
      {"xrandr:split-left", true}, {"xrandr:split-right", true}, {"xrandr:DUMMY1", true}};
  expect_shown(run, display.name(), "the job", by_xfce);
  const auto first = run.last_applied_colours();
  ASSERT_TRUE(run.tick());
  EXPECT_NE(run.last_applied_colours(), first) << "the rotation did not move on";
  expect_shown(run, display.name(), "the tick", by_xfce);
}

TEST(XfceDesktop, AMonitorTheDesktopCoversWithoutDrawingFailsAndTheOthersStillTakeTheirPhotos) {
  testing::VirtualDisplay display;
  // The left monitor has no output, the right one has Xvfb's: XFCE's window
  // starts at (0, 0) as wide as the right monitor, so it covers the left
  // one and draws nothing there; the right one is beyond it, on the root
  // window.
  ASSERT_EQ(testing::run_on_display(display.name(), {"xrandr", "--setmonitor", "cover-left",
                                                     "640/170x800/210+0+0", "none"}),
            0);
  ASSERT_EQ(testing::run_on_display(display.name(), {"xrandr", "--setmonitor", "cover-right",
                                                     "640/170x800/210+640+0", "screen"}),
            0);
  testing::DesktopSession session(display.name(), "XFCE");
  ASSERT_FALSE(session.bus_address().empty());
  session.enter();
  start_xfce(session);

  GuestWallpaperRun run(session);
  ASSERT_TRUE(run.select_guest_folder());
  const auto monitors = run.monitors();
  ASSERT_EQ(monitors.size(), 2u);
  ASSERT_EQ(monitors[0].device_path, "xrandr:cover-left");
  const auto expect_right_shown = [&](const std::string& what) {
    SCOPED_TRACE(what);
    const auto want = run.last_applied_colours().at("xrandr:cover-right");
    const auto seen = testing::wait_for_colour(display.name(), 960, 400, want, kPatience);
    ASSERT_TRUE(seen);
    EXPECT_LE(testing::colour_distance(*seen, want), 12) << ::testing::PrintToString(*seen);
  };

  const auto job = run.set_wallpaper();
  ASSERT_FALSE(job) << "the job succeeded";
  for (const char* part : {"WALLPAPER_MONITOR_NOT_SET", "xrandr:cover-left (0, 0, 640x800)",
                           "draws no picture on it", "errors.DESKTOP_ADVICE_NOT_DRAWN"}) {
    EXPECT_NE(job.error().find(part), std::string::npos) << job.error();
  }
  const auto failed = run.log_lines_with("wallpaper_stage=windows_apply_monitor_failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0].find("monitor=xrandr:cover-left"), std::string::npos) << failed[0];
  expect_right_shown("the job");

  // The failed job kept the rotation where it was: the tick puts the same
  // photos up again, over a root window painted another colour.
  testing::paint_root(display.name(), "#ff00ff");
  const auto ticked = run.tick();
  ASSERT_FALSE(ticked) << "the tick succeeded";
  EXPECT_NE(ticked.error().find("xrandr:cover-left"), std::string::npos) << ticked.error();
  expect_right_shown("the tick");
}

}  // namespace
}  // namespace tovanel
