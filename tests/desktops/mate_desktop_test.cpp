// MATE's own desktop (caja drawing the background from org.mate.background,
// settings in dconf) showing a guest's folder made the wallpaper, then the
// next rotation, on a display with two real outputs, and after each change of
// the outputs; and MATE's lock screen told of each new picture.
#include <gtest/gtest.h>

#include "desktops/guest_wallpaper_run.hpp"
#include "desktops/x_monitor_changes.hpp"
#include "support/child_process.hpp"
#include "support/desktop_session.hpp"
#include "support/dummy_display.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::GuestWallpaperRun;

constexpr auto kPatience = 60s;

// The path in a line of `gsettings monitor`: "picture-filename: '/a/b.jpg'".
std::string monitored_path(const std::string& line) {
  const auto open = line.find('\'');
  const auto close = line.rfind('\'');
  if (open == std::string::npos || close <= open) return "";
  return line.substr(open + 1, close - open - 1);
}

void start_caja(testing::DesktopSession& session) {
  session.start({"xfwm4", "--compositor=off"});
  ASSERT_TRUE(session.wait_for_window_manager(kPatience)) << "no window manager";
  session.start({"caja", "--no-default-window", "--force-desktop"});
  ASSERT_TRUE(session.wait_for_window("caja", kPatience)) << "caja did not start";
}

TEST(MateDesktop, CajaShowsEachMonitorsPhotoAndTheLockScreenHearsOfEveryChange) {
  testing::DummyDisplay display(800, 600);
  if (display.failure()) GTEST_SKIP() << *display.failure();
  testing::DesktopSession session(display.name(), "MATE");
  ASSERT_FALSE(session.bus_address().empty());
  session.enter();
  start_caja(session);
  // What another program of the session hears from dconf.
  testing::ChildProcess lock_screen_key(
      {"gsettings", "monitor", "org.mate.screensaver", "picture-filename"}, session.environment());

  GuestWallpaperRun run(session);
  ASSERT_TRUE(run.select_guest_folder());
  const auto skipped = run.set_wallpaper();
  ASSERT_TRUE(skipped) << skipped.error();
  const std::map<std::string, bool> by_caja{{"xrandr:DUMMY0", true}, {"xrandr:DUMMY1", true}};
  testing::expect_shown(run, display.name(), "the job", by_caja);
  const auto first = run.last_applied_colours();
  EXPECT_NE(first.at("xrandr:DUMMY0"), first.at("xrandr:DUMMY1"));
  EXPECT_EQ(run.log_lines_with("lockscreen_sync="),
            std::vector<std::string>{"lockscreen_sync=applied"});
  const auto after_job = lock_screen_key.read_line(kPatience);
  ASSERT_TRUE(after_job) << "dconf told nothing of the lock screen's picture";
  const std::string first_picture = monitored_path(*after_job);
  EXPECT_TRUE(fs::exists(first_picture)) << *after_job;

  ASSERT_TRUE(run.tick());
  EXPECT_NE(run.last_applied_colours(), first) << "the rotation did not move on";
  testing::expect_shown(run, display.name(), "the tick", by_caja);
  const auto after_tick = lock_screen_key.read_line(kPatience);
  ASSERT_TRUE(after_tick) << "dconf told nothing of the next picture";
  const std::string next_picture = monitored_path(*after_tick);
  EXPECT_NE(next_picture, first_picture);
  EXPECT_TRUE(fs::exists(next_picture));
  EXPECT_FALSE(fs::exists(first_picture));
}

TEST(MateDesktop, CajaShowsEachMonitorsPhotoAfterEveryMonitorChange) {
  testing::check_x_monitor_changes("MATE", start_caja, true);
}

}  // namespace
}  // namespace tovanel
