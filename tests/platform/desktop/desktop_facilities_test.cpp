// The record the root-window wallpaper keeps, and the choice of backends.
#include "platform/desktop/desktop_facilities.hpp"

#include <gtest/gtest.h>

#include "platform/desktop/root_window_record.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

TEST(DesktopKind, TheFirstKnownNameOfTheList) {
  const std::pair<const char*, DesktopKind> cases[] = {
      {"GNOME", DesktopKind::Gnome},
      {"ubuntu:GNOME", DesktopKind::Gnome},
      {"XFCE", DesktopKind::Xfce},
      {"KDE", DesktopKind::KdePlasma},
      {"X-Cinnamon", DesktopKind::Cinnamon},
      {"MATE", DesktopKind::Mate},
      {"Budgie:GNOME", DesktopKind::Gnome},
      {"gnome", DesktopKind::Other},
      {"", DesktopKind::Other},
      {"Unity:Unity7:ubuntu", DesktopKind::Other},
  };
  for (const auto& [text, kind] : cases) EXPECT_EQ(desktop_kind(text), kind) << text;
}

TEST(DesktopFacilities, EveryDesktopGetsAWallpaperAndALockScreen) {
  for (const char* desktop : {"GNOME", "KDE", ""}) {
    MapEnvironment env;
    env.set("XDG_CURRENT_DESKTOP", desktop);
    const auto made = make_desktop_facilities(env, "/nonexistent");
    EXPECT_NE(made.wallpaper, nullptr) << desktop;
    EXPECT_NE(made.lock_screen, nullptr) << desktop;
    // No DISPLAY in the environment: there is no X screen to reach.
    EXPECT_EQ(made.wallpaper->list_attached_monitors().error().message,
              "failed to create IDesktopWallpaper instance");
  }
}

TEST(RootWindowRecord, AnyPathSurvivesTheRoundTrip) {
  RootWindowRecord record;
  record.display = ":0";
  record.pixmap = 4194305;
  record.images = {{"xrandr:HDMI 1", "/home/me/my pictures/100%\nnew\tline.jpg"},
                   {"xrandr:%", std::string("/bad\xFF\x01 bytes")},
                   {"xrandr:empty", ""}};
  const auto text = render_root_window_record(record);
  EXPECT_EQ(parse_root_window_record(text), record);

  testing::TempDir dir;
  const auto file = dir.path() / "state" / "record.txt";
  EXPECT_EQ(read_root_window_record(file).value(), std::nullopt);
  ASSERT_TRUE(write_root_window_record(file, record));
  EXPECT_EQ(read_root_window_record(file).value(), record);
  for (const char* broken : {"", "something else\n", "tovanel-root-window-wallpaper 1\npixmap x\n",
                             "tovanel-root-window-wallpaper 1\nimage a%4 b\n"}) {
    EXPECT_FALSE(parse_root_window_record(broken)) << broken;
  }
}

}  // namespace
}  // namespace tovanel
