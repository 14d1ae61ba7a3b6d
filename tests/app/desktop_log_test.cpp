/*
 * Runs the log function from wallpaper_log_for_desktop against a temporary APPDATA folder, once
 * where the log can be written and once where its folder cannot be made. A fixed clock makes the
 * time stamps exact, so the whole file can be compared.
 */
#include "app/desktop_log.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

TEST(DesktopLog, TheDesktopsReportsGoToTheWallpaperLog) {
  testing::TempDir home;
  MapEnvironment env;
  env.set("APPDATA", home.path().string());
  const UnpackagedIdentity package;
  // 1,700,000,000 seconds after the epoch is the 2023-11-14T22:13:20 expected below.
  const FixedClock clock{
      std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000))};
  const DesktopLog log = wallpaper_log_for_desktop(env, package, clock);
  log("failed to set wallpaper for monitor xrandr:A rect=(0, 0, 640x480): no xfconfd");
  log("second");
  EXPECT_EQ(testing::read_file(home.path() / "com.tovanel.desktop" / "Tovanel" / "logs" /
                               "wallpaper.log"),
            "[2023-11-14T22:13:20+00:00] failed to set wallpaper for monitor xrandr:A rect=(0, 0, "
            "640x480): no xfconfd\n[2023-11-14T22:13:20+00:00] second\n");
}

TEST(DesktopLog, ALineWithoutDataFoldersIsDropped) {
  testing::TempDir home;
  testing::write_file(home.path() / "com.tovanel.desktop", "a file where the folder goes");
  MapEnvironment env;
  env.set("APPDATA", home.path().string());
  const UnpackagedIdentity package;
  const FixedClock clock{std::chrono::system_clock::time_point{}};
  // Neither making the function nor calling it may throw here, and the file in the way must keep
  // its text.
  wallpaper_log_for_desktop(env, package, clock)("lost");
  EXPECT_EQ(testing::read_file(home.path() / "com.tovanel.desktop"),
            "a file where the folder goes");
}

}  // namespace
}  // namespace tovanel
