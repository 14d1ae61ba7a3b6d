// Cinnamon's shell drawing the background from org.cinnamon.desktop.background
// (one spanned picture), with nemo-desktop's icons over it, all run as an
// unprivileged user (nemo-desktop refuses root): a guest's folder made the
// wallpaper, then the next rotation, on a display with two real outputs.
#include <gtest/gtest.h>

#include "desktops/guest_wallpaper_run.hpp"
#include "support/desktop_session.hpp"
#include "support/dummy_display.hpp"

namespace tovanel {
namespace {

using namespace std::chrono_literals;
using testing::GuestWallpaperRun;

constexpr auto kPatience = 120s;

TEST(CinnamonDesktop, TheShellShowsEachMonitorsPhotoUnderNemosIcons) {
  testing::DummyDisplay display(800, 600);
  if (display.failure()) GTEST_SKIP() << *display.failure();
  const auto user = testing::desktop_test_user();
  ASSERT_TRUE(user) << "no unprivileged user for nemo-desktop";
  testing::DesktopSession session(display.name(), "X-Cinnamon", user);
  ASSERT_FALSE(session.bus_address().empty());
  // nemo-desktop leaves the background to the shell only in a Cinnamon session.
  session.set_variable("XDG_SESSION_DESKTOP", "cinnamon");
  session.set_variable("DESKTOP_SESSION", "cinnamon");
  session.enter();
  session.start({"cinnamon", "--replace"});
  // The shell's name is taken once its scripts run.
  ASSERT_EQ(session.run({"gdbus", "wait", "--session", "--timeout", "120", "org.Cinnamon"}), 0)
      << "cinnamon did not start";
  session.start({"nemo-desktop"});
  ASSERT_TRUE(session.wait_for_window("nemo-desktop", kPatience)) << "nemo-desktop did not start";

  GuestWallpaperRun run(session);
  ASSERT_TRUE(run.select_guest_folder());
  const auto skipped = run.set_wallpaper();
  ASSERT_TRUE(skipped) << skipped.error();
  const std::map<std::string, bool> by_cinnamon{{"xrandr:DUMMY0", true}, {"xrandr:DUMMY1", true}};
  testing::expect_shown(run, display.name(), "the job", by_cinnamon);
  const auto first = run.last_applied_colours();
  EXPECT_NE(first.at("xrandr:DUMMY0"), first.at("xrandr:DUMMY1"));

  ASSERT_TRUE(run.tick());
  EXPECT_NE(run.last_applied_colours(), first) << "the rotation did not move on";
  testing::expect_shown(run, display.name(), "the tick", by_cinnamon);
}

}  // namespace
}  // namespace tovanel
