// XFCE's own desktop (xfdesktop under xfwm4, settings in xfconfd) showing a
// guest's folder made the wallpaper, then the next rotation, on a display
// with two real outputs and on a virtual one split by hand into a monitor
// with its output and one without; and after each change of the outputs.
#include <gtest/gtest.h>

#include "desktops/guest_wallpaper_run.hpp"
#include "desktops/x_monitor_changes.hpp"
#include "support/desktop_session.hpp"
#include "support/dummy_display.hpp"
#include "support/virtual_display.hpp"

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

}  // namespace
}  // namespace tovanel
