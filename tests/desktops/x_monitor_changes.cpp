/*
 * Runs one desktop session on a dummy X display and checks the wallpaper on its monitors while
 * xrandr changes the layout beneath it. A first job runs with DUMMY1 off, then a rotation is
 * started that has to notice each later change by itself. The changes build on one another, so
 * their order matters: each starts from the layout the previous one left.
 */
#include "desktops/x_monitor_changes.hpp"

#include <gtest/gtest.h>

#include "desktops/guest_wallpaper_run.hpp"
#include "desktops/watched_rotation.hpp"
#include "support/dummy_display.hpp"

namespace tovanel::testing {

using namespace std::chrono_literals;

namespace {

constexpr auto kPatience = 120s;
// Room for every layout below.
constexpr int kRoomWidth = 1600;
constexpr int kRoomHeight = 800;

// Asks the run for its monitors at call time, so the map has to be built anew after each layout
// change; every monitor gets the same expected value.
std::map<std::string, bool> drawn_by(GuestWallpaperRun& run, bool desktop_draws) {
  std::map<std::string, bool> drawn;
  for (const auto& monitor : run.monitors()) drawn[monitor.device_path] = desktop_draws;
  return drawn;
}

}  // namespace

void check_x_monitor_changes(const std::string& desktop, const DesktopStart& start,
                             bool desktop_draws) {
  DummyDisplay display(800, 600, kRoomWidth, kRoomHeight);
  if (display.failure()) GTEST_SKIP() << *display.failure();
  DesktopSession session(display.name(), desktop);
  ASSERT_FALSE(session.bus_address().empty());
  session.enter();
  if (start) start(session);
  // A fatal assertion inside the start callback returns only from that callback, so the failure
  // has to be checked here to stop the test.
  if (::testing::Test::HasFatalFailure()) return;
  GuestWallpaperRun run(session);
  ASSERT_TRUE(run.select_guest_folder());
  const auto xrandr = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "xrandr");
    return run_on_display(display.name(), std::move(args));
  };
  ASSERT_EQ(xrandr({"--output", "DUMMY1", "--off"}), 0);
  ASSERT_EQ(run.monitors().size(), 1u);
  const auto skipped = run.set_wallpaper();
  ASSERT_TRUE(skipped) << skipped.error();
  expect_shown(run, display.name(), "the job on DUMMY0 alone", drawn_by(run, desktop_draws));

  WatchedRotation rotation(run, kPatience);
  ASSERT_TRUE(rotation.watching()) << "the rotation does not watch the monitors";
  // A mode must be attached to an output before --mode can select it, and portrait must first be
  // defined with --newmode.
  ASSERT_EQ(xrandr({"--addmode", "DUMMY1", "640x480"}), 0);
  ASSERT_EQ(xrandr({"--newmode", "portrait", "24.90", "480", "504", "552", "624", "640", "643",
                    "653", "665", "-HSync", "+Vsync"}),
            0);
  ASSERT_EQ(xrandr({"--addmode", "DUMMY1", "portrait"}), 0);
  struct Change {
    const char* what;
    std::vector<std::string> xrandr;
    std::size_t monitors;
  };
  // The widest layout is 800 + 640 = 1440 pixels and the tallest is portrait's 640, so all fit the
  // 1600x800 room.
  for (const Change& change : {
           Change{"DUMMY1 on again at 640x480 right of DUMMY0",
                  {"--output", "DUMMY1", "--mode", "640x480", "--pos", "800x0"},
                  2},
           Change{"the two swapped",
                  {"--output", "DUMMY1", "--pos", "0x0", "--output", "DUMMY0", "--pos", "640x0"},
                  2},
           Change{"DUMMY1 turned to portrait",
                  {"--output", "DUMMY1", "--mode", "portrait", "--pos", "0x0", "--output", "DUMMY0",
                   "--pos", "480x0"},
                  2},
           Change{"DUMMY1 cut off again", {"--output", "DUMMY1", "--off"}, 1},
       }) {
    SCOPED_TRACE(change.what);
    ASSERT_EQ(xrandr(change.xrandr), 0);
    ASSERT_EQ(run.monitors().size(), change.monitors);
    const auto changed = rotation.wait_for_tick_for_current_monitors(kPatience);
    ASSERT_TRUE(changed) << changed.error();
    expect_shown(run, display.name(), std::string("after ") + change.what,
                 drawn_by(run, desktop_draws));
    // With the layout now unchanged, a further tick must still give the same result on each
    // monitor.
    const auto ticked = run.tick();
    ASSERT_TRUE(ticked) << ticked.error();
    expect_shown(run, display.name(), std::string("the tick after ") + change.what,
                 drawn_by(run, desktop_draws));
  }
}

}  // namespace tovanel::testing
