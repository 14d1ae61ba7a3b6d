// KDE Plasma's shell (plasmashell, no GPU) drawing each screen's desktop from
// its own settings: a guest's folder made the wallpaper, then the next
// rotation, on X with two real outputs, with one Qt screen two monitors
// share, with one monitor over two Qt screens, with its screens scaled, and
// after each change of the outputs; and on Wayland under KWin with two
// outputs, also scaled.
#include <gtest/gtest.h>

#include <thread>

#include "desktops/guest_wallpaper_run.hpp"
#include "desktops/wayland_screen.hpp"
#include "desktops/x_monitor_changes.hpp"
#include "support/child_process.hpp"
#include "support/desktop_session.hpp"
#include "support/dummy_display.hpp"

namespace tovanel {
namespace {

using namespace std::chrono_literals;
using testing::GuestWallpaperRun;

// plasmashell answers scripts before its desktops exist.
bool wait_for_desktops(testing::DesktopSession& session, std::size_t count) {
  const std::string want = "('" + std::to_string(count) + "',)";
  for (int i = 0; i < 240; ++i) {
    testing::ChildProcess call({"gdbus", "call", "--session", "--dest", "org.kde.plasmashell",
                                "--object-path", "/PlasmaShell", "--method",
                                "org.kde.PlasmaShell.evaluateScript", "print(desktops().length)"},
                               session.environment());
    const auto reply = call.read_line(10s);
    call.wait(10s);
    if (reply == want) return true;
    std::this_thread::sleep_for(500ms);
  }
  return false;
}

void start_plasma(testing::DesktopSession& session, std::size_t desktops,
                  const std::string& platform = "xcb") {
  session.set_variable("QT_QPA_PLATFORM", platform);
  session.start({"plasmashell"});
  ASSERT_TRUE(wait_for_desktops(session, desktops)) << "plasmashell made no desktops";
}

TEST(PlasmaDesktop, EachScreensDesktopShowsItsMonitorsPhoto) {
  testing::DummyDisplay display(800, 600);
  if (display.failure()) GTEST_SKIP() << *display.failure();
  testing::DesktopSession session(display.name(), "KDE");
  ASSERT_FALSE(session.bus_address().empty());
  session.enter();
  start_plasma(session, 2);

  GuestWallpaperRun run(session);
  ASSERT_TRUE(run.select_guest_folder());
  const auto skipped = run.set_wallpaper();
  ASSERT_TRUE(skipped) << skipped.error();
  EXPECT_TRUE(run.log_lines_with("failed to set wallpaper").empty());
  const std::map<std::string, bool> by_plasma{{"xrandr:DUMMY0", true}, {"xrandr:DUMMY1", true}};
  testing::expect_shown(run, display.name(), "the job", by_plasma);
  const auto first = run.last_applied_colours();
  EXPECT_NE(first.at("xrandr:DUMMY0"), first.at("xrandr:DUMMY1"));

  ASSERT_TRUE(run.tick());
  EXPECT_NE(run.last_applied_colours(), first) << "the rotation did not move on";
  testing::expect_shown(run, display.name(), "the tick", by_plasma);
}

TEST(PlasmaDesktop, AScreenTwoMonitorsShareShowsEachMonitorsPhotoInItsPlace) {
  testing::DummyDisplay display(800, 600);
  if (display.failure()) GTEST_SKIP() << *display.failure();
  // One output as wide as both, as an ultrawide screen, split in two
  // monitors by its user: Qt sees one screen.
  const auto xrandr = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "xrandr");
    return testing::run_on_display(display.name(), std::move(args));
  };
  ASSERT_EQ(xrandr({"--newmode", "wide", "76.43", "1600", "1664", "1824", "2048", "600", "601",
                    "604", "622", "-HSync", "+Vsync"}),
            0);
  ASSERT_EQ(xrandr({"--addmode", "DUMMY0", "wide"}), 0);
  ASSERT_EQ(xrandr({"--output", "DUMMY1", "--off", "--output", "DUMMY0", "--mode", "wide", "--pos",
                    "0x0"}),
            0);
  ASSERT_EQ(xrandr({"--setmonitor", "half-left", "800/211x600/158+0+0", "DUMMY0"}), 0);
  ASSERT_EQ(xrandr({"--setmonitor", "half-right", "800/211x600/158+800+0", "none"}), 0);
  testing::DesktopSession session(display.name(), "KDE");
  ASSERT_FALSE(session.bus_address().empty());
  session.enter();
  start_plasma(session, 1);

  GuestWallpaperRun run(session);
  ASSERT_TRUE(run.select_guest_folder());
  const auto skipped = run.set_wallpaper();
  ASSERT_TRUE(skipped) << skipped.error();
  EXPECT_TRUE(run.log_lines_with("failed to set wallpaper").empty());
  const std::map<std::string, bool> by_plasma{{"xrandr:half-left", true},
                                              {"xrandr:half-right", true}};
  testing::expect_shown(run, display.name(), "the job", by_plasma);
  const auto first = run.last_applied_colours();
  EXPECT_NE(first.at("xrandr:half-left"), first.at("xrandr:half-right"));
  testing::expect_pictures_in_place(run, "the job", testing::x_screen(display.name()));

  ASSERT_TRUE(run.tick());
  EXPECT_NE(run.last_applied_colours(), first) << "the rotation did not move on";
  testing::expect_shown(run, display.name(), "the tick", by_plasma);
}

TEST(PlasmaDesktop, AMonitorOverTwoScreensShowsEachScreenItsPartOfThePhoto) {
  testing::DummyDisplay display(800, 600);
  if (display.failure()) GTEST_SKIP() << *display.failure();
  // One monitor over both outputs: Qt still sees a screen for each.
  ASSERT_EQ(testing::run_on_display(display.name(), {"xrandr", "--setmonitor", "both",
                                                     "1600/422x600/158+0+0", "DUMMY0,DUMMY1"}),
            0);
  testing::DesktopSession session(display.name(), "KDE");
  ASSERT_FALSE(session.bus_address().empty());
  session.enter();
  start_plasma(session, 2);

  GuestWallpaperRun run(session);
  // Halved photos: the left screen must show the photo's left half.
  ASSERT_TRUE(run.select_guest_folder(testing::GuestPhotos::Halved));
  ASSERT_EQ(run.monitors().size(), 1u);
  const auto skipped = run.set_wallpaper();
  ASSERT_TRUE(skipped) << skipped.error();
  EXPECT_TRUE(run.log_lines_with("failed to set wallpaper").empty());
  testing::expect_pictures_in_place(run, "the job", testing::x_screen(display.name()));
  const auto first = run.last_applied_pictures();

  ASSERT_TRUE(run.tick());
  EXPECT_NE(run.last_applied_pictures(), first) << "the rotation did not move on";
  testing::expect_pictures_in_place(run, "the tick", testing::x_screen(display.name()));
}

TEST(PlasmaDesktop, OnWaylandEachOutputsDesktopShowsItsMonitorsPhoto) {
  testing::DesktopSession session("", "KDE");
  const auto kwin = testing::start_headless_kwin(session, "tovanel-kwin", 2);
  ASSERT_TRUE(kwin) << kwin.error();
  session.enter();
  start_plasma(session, 2, "wayland");

  GuestWallpaperRun run(session);
  ASSERT_TRUE(run.select_guest_folder());
  const auto monitors = run.monitors();
  ASSERT_EQ(monitors.size(), 2u);
  const auto skipped = run.set_wallpaper();
  ASSERT_TRUE(skipped) << skipped.error();
  EXPECT_TRUE(run.log_lines_with("failed to set wallpaper").empty());
  testing::expect_shown_in_screenshots(run, "the job", testing::kwin_screenshot);
  const auto first = run.last_applied_colours();
  EXPECT_NE(first.at(monitors[0].device_path), first.at(monitors[1].device_path));
  testing::expect_pictures_in_place(run, "the job",
                                    testing::screenshot_looks(testing::kwin_screenshot));

  ASSERT_TRUE(run.tick());
  EXPECT_NE(run.last_applied_colours(), first) << "the rotation did not move on";
  testing::expect_shown_in_screenshots(run, "the tick", testing::kwin_screenshot);
}

// Plasma on X with its screens scaled by `variables` (QT_SCALE_FACTOR for
// every screen; QT_SCREEN_SCALE_FACTORS for some, which plasmashell follows
// only with PLASMA_USE_QT_SCALING): Plasma gives their places in logical
// pixels, and each monitor must still show its whole photo.
void expect_scaled_x_screens_drawn_whole(const std::map<std::string, std::string>& variables) {
  testing::DummyDisplay display(800, 600);
  if (display.failure()) GTEST_SKIP() << *display.failure();
  testing::DesktopSession session(display.name(), "KDE");
  ASSERT_FALSE(session.bus_address().empty());
  for (const auto& [name, value] : variables) session.set_variable(name, value);
  session.enter();
  start_plasma(session, 2);

  GuestWallpaperRun run(session);
  // Halved photos: a screen showing a corner of its picture shows one colour.
  ASSERT_TRUE(run.select_guest_folder(testing::GuestPhotos::Halved));
  ASSERT_EQ(run.monitors().size(), 2u);
  const auto skipped = run.set_wallpaper();
  ASSERT_TRUE(skipped) << skipped.error();
  EXPECT_TRUE(run.log_lines_with("failed to set wallpaper").empty());
  testing::expect_pictures_in_place(run, "the job", testing::x_screen(display.name()));
  const auto first = run.last_applied_pictures();

  ASSERT_TRUE(run.tick());
  EXPECT_NE(run.last_applied_pictures(), first) << "the rotation did not move on";
  testing::expect_pictures_in_place(run, "the tick", testing::x_screen(display.name()));
}

TEST(PlasmaDesktop, ScreensScaledTwiceShowTheirMonitorsWholePhotos) {
  expect_scaled_x_screens_drawn_whole({{"QT_SCALE_FACTOR", "2"}});
}

TEST(PlasmaDesktop, ScreensScaledByOneAndAHalfShowTheirMonitorsWholePhotos) {
  expect_scaled_x_screens_drawn_whole({{"QT_SCALE_FACTOR", "1.5"}});
}

TEST(PlasmaDesktop, OneScreenScaledShowsItsMonitorsWholePhotoBesideAnUnscaledOne) {
  expect_scaled_x_screens_drawn_whole(
      {{"PLASMA_USE_QT_SCALING", "1"}, {"QT_SCREEN_SCALE_FACTORS", "DUMMY0=2;DUMMY1=1"}});
}

// KWin with its outputs scaled by kscreen-doctor's `settings` (KWin's own
// --scale leaves virtual outputs as they are): monitors and Plasma's screens
// are both in logical pixels there.
void expect_scaled_wayland_outputs_drawn_whole(const std::vector<std::string>& settings) {
  testing::DesktopSession session("", "KDE");
  const auto kwin = testing::start_headless_kwin(session, "tovanel-kwin", 2);
  ASSERT_TRUE(kwin) << kwin.error();
  std::vector<std::string> argv{"kscreen-doctor"};
  argv.insert(argv.end(), settings.begin(), settings.end());
  // Waited for by its end, not by its output: the services it starts may
  // keep that open.
  testing::ChildProcess doctor(std::move(argv), session.environment());
  ASSERT_EQ(doctor.wait(60s), 0) << "kscreen-doctor did not scale the outputs";
  session.enter();
  start_plasma(session, 2, "wayland");

  GuestWallpaperRun run(session);
  ASSERT_TRUE(run.select_guest_folder(testing::GuestPhotos::Halved));
  const auto monitors = run.monitors();
  ASSERT_EQ(monitors.size(), 2u);
  EXPECT_NE(monitors[1].width, 800) << "the outputs were not scaled";
  const auto skipped = run.set_wallpaper();
  ASSERT_TRUE(skipped) << skipped.error();
  EXPECT_TRUE(run.log_lines_with("failed to set wallpaper").empty());
  testing::expect_pictures_in_place(run, "the job",
                                    testing::screenshot_looks(testing::kwin_screenshot));
}

TEST(PlasmaDesktop, OnWaylandOutputsScaledTwiceShowTheirMonitorsWholePhotos) {
  expect_scaled_wayland_outputs_drawn_whole(
      {"output.Virtual-0.scale.2", "output.Virtual-1.scale.2"});
}

TEST(PlasmaDesktop, OnWaylandOutputsScaledByOneAndAHalfShowTheirMonitorsWholePhotos) {
  expect_scaled_wayland_outputs_drawn_whole(
      {"output.Virtual-0.scale.1.5", "output.Virtual-1.scale.1.5"});
}

TEST(PlasmaDesktop, OnWaylandOneOutputScaledShowsItsMonitorsWholePhotoBesideAnUnscaledOne) {
  expect_scaled_wayland_outputs_drawn_whole({"output.Virtual-1.scale.2"});
}

TEST(PlasmaDesktop, EachScreensDesktopShowsItsMonitorsPhotoAfterEveryMonitorChange) {
  testing::check_x_monitor_changes(
      "KDE", [](testing::DesktopSession& session) { start_plasma(session, 2); }, true);
}

}  // namespace
}  // namespace tovanel
