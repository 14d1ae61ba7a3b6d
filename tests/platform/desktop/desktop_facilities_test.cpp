// The record the root-window wallpaper keeps, and the choice of backends.
#include "platform/desktop/desktop_facilities.hpp"
#include "common/result.hpp"

#include <gtest/gtest.h>

#include "platform/desktop/cinnamon_mate_settings.hpp"
#include "platform/desktop/gnome_settings.hpp"
#include "platform/desktop/plasma_wallpaper.hpp"
#include "platform/desktop/root_window_record.hpp"
#include "platform/desktop/root_window_wallpaper.hpp"
#include "platform/desktop/xfce_wallpaper.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

// The text is a colon-separated list read from the left. Names that are not known are passed over,
// so "ubuntu:GNOME" and "Budgie:GNOME" both end at GNOME, and a list without a known name gives
// Other.
TEST(DesktopKind, TheFirstKnownNameOfTheListInAnyCase) {
  const std::pair<const char*, DesktopKind> cases[] = {
      {"GNOME", DesktopKind::Gnome},
      {"ubuntu:GNOME", DesktopKind::Gnome},
      {"GNOME-Flashback:GNOME", DesktopKind::Gnome},
      {"XFCE", DesktopKind::Xfce},
      {"KDE", DesktopKind::KdePlasma},
      {"X-Cinnamon", DesktopKind::Cinnamon},
      {"MATE", DesktopKind::Mate},
      {"Budgie:GNOME", DesktopKind::Gnome},
      {"gnome", DesktopKind::Gnome},
      {"xfce", DesktopKind::Xfce},
      {"kde", DesktopKind::KdePlasma},
      {"x-cinnamon", DesktopKind::Cinnamon},
      {"Mate", DesktopKind::Mate},
      {"i3", DesktopKind::Other},
      {"", DesktopKind::Other},
      {"Unity:Unity7:ubuntu", DesktopKind::Other},
  };
  for (const auto& [text, kind] : cases) EXPECT_EQ(desktop_kind(text), kind) << text;
  // Unset reads as the empty list.
  EXPECT_EQ(current_desktop_kind(MapEnvironment{}), DesktopKind::Other);
}

TEST(DesktopFacilities, EachDesktopGetsItsOwnBackgroundSetting) {
  // Xfce and Plasma: their own per-monitor backend over the root window.
  // A desktop not known: GNOME's settings, on the chance that it draws them.
  enum class Setting { Xfce, Plasma, Gnome, Cinnamon, Mate, HopefulGnome };
  // The optional keeps an unset variable apart from one set to the empty string; both must lead to
  // the same choice.
  const std::pair<std::optional<const char*>, Setting> cases[] = {
      {"XFCE", Setting::Xfce},
      {"KDE", Setting::Plasma},
      {"xfce:Thunar", Setting::Xfce},
      {"X-Cinnamon", Setting::Cinnamon},
      {"MATE", Setting::Mate},
      {"ubuntu:GNOME", Setting::Gnome},
      {"GNOME-Flashback:GNOME", Setting::Gnome},
      {"i3", Setting::HopefulGnome},
      {"", Setting::HopefulGnome},
      {std::nullopt, Setting::HopefulGnome},
  };
  // Backends are told apart by their concrete type, since the interfaces do not say which desktop
  // they serve. Nothing is shown on a screen here.
  for (const auto& [desktop, want] : cases) {
    const char* name = desktop.value_or("(unset)");
    MapEnvironment env;
    if (desktop) env.set("XDG_CURRENT_DESKTOP", *desktop);
    const auto made = make_desktop_facilities(env, "/nonexistent");
    const bool xfce = dynamic_cast<const XfceWallpaper*>(made.wallpaper.get()) != nullptr;
    const bool plasma = dynamic_cast<const PlasmaWallpaper*>(made.wallpaper.get()) != nullptr;
    EXPECT_EQ(xfce, want == Setting::Xfce) << name;
    EXPECT_EQ(plasma, want == Setting::Plasma) << name;
    // These backends set the picture per monitor, so a spanned setting beside them would be a
    // second writer of the same background; the list must be empty.
    if (want == Setting::Xfce || want == Setting::Plasma) {
      EXPECT_TRUE(made.spanned.empty()) << name;
      continue;
    }
    // The remaining desktops get the root window plus exactly one spanned setting, which is the
    // one examined below.
    EXPECT_NE(dynamic_cast<const RootWindowWallpaper*>(made.wallpaper.get()), nullptr) << name;
    ASSERT_EQ(made.spanned.size(), 1u) << name;
    const SpannedPictureSetting* setting = made.spanned.front().get();
    // The wrapper marks a desktop that was not recognised. A recognised GNOME must get the bare
    // setting, because the wrapper would turn its real failures into log lines.
    const auto* hopeful = dynamic_cast<const HopefulSetting*>(setting);
    EXPECT_EQ(hopeful != nullptr, want == Setting::HopefulGnome) << name;
    if (hopeful) {
      EXPECT_NE(dynamic_cast<const GnomeBackgroundSetting*>(&hopeful->setting()), nullptr) << name;
      continue;
    }
    // Gnome is the starting value, so a setting of some unforeseen type would pass for it. The
    // check after the two casts rules that out.
    Setting got = Setting::Gnome;
    if (dynamic_cast<const CinnamonBackgroundSetting*>(setting)) got = Setting::Cinnamon;
    if (dynamic_cast<const MateBackgroundSetting*>(setting)) got = Setting::Mate;
    if (got == Setting::Gnome) {
      EXPECT_NE(dynamic_cast<const GnomeBackgroundSetting*>(setting), nullptr) << name;
    }
    EXPECT_EQ(got, want) << name;
  }
}

// Refuses every picture.
class RefusingSetting final : public SpannedPictureSetting {
 public:
  // Reports itself available although show() fails, so the refusal comes from the write itself and
  // not from an earlier availability check.
  bool available() const override { return true; }
  Result<void, DesktopError> show(const std::filesystem::path&) override {
    // The two texts are the error's message and its detail; the log line expected below joins them
    // with a colon.
    return std::unexpected(DesktopError{"GSettings key a b kept its old value", "no dconf"});
  }
  std::optional<std::filesystem::path> shown() const override { return "/before.png"; }
};

// HopefulSetting wraps a setting that may have no effect on an unknown desktop. A refusal there
// must not fail the whole change, because the root window already shows the picture.
TEST(DesktopFacilities, HopefulSettingsThatDoNotTakeThePictureAreLoggedNotFailed) {
  std::vector<std::string> said;
  HopefulSetting hopeful(std::make_unique<RefusingSetting>(),
                         [&](std::string_view line) { said.emplace_back(line); });
  // Availability and the shown picture are passed through from the wrapped setting. Only the
  // result of show() is altered: the error becomes success plus one logged line.
  EXPECT_TRUE(hopeful.available());
  EXPECT_TRUE(hopeful.show("/new.png"));
  EXPECT_EQ(said, std::vector<std::string>{
                      "the desktop's background settings did not take the picture, which the "
                      "root window shows: GSettings key a b kept its old value: no dconf"});
  EXPECT_EQ(hopeful.shown(), std::filesystem::path("/before.png"));
}

TEST(DesktopFacilities, EveryDesktopGetsAWallpaperAndALockScreen) {
  // A recognised desktop with spanned settings, one with its own backend and an unknown one cover
  // the different ways the facilities are put together.
  for (const char* desktop : {"GNOME", "KDE", ""}) {
    MapEnvironment env;
    env.set("XDG_CURRENT_DESKTOP", desktop);
    const auto made = make_desktop_facilities(env, "/nonexistent");
    EXPECT_NE(made.wallpaper, nullptr) << desktop;
    EXPECT_NE(made.lock_screen, nullptr) << desktop;
    // No DISPLAY in the environment: there is no X screen to reach.
    EXPECT_EQ(made.wallpaper->list_attached_monitors().error().message,
              "cannot reach the desktop's display server");
  }
}

TEST(RootWindowRecord, AnyPathSurvivesTheRoundTrip) {
  // The record is line-based text with fields split by spaces, so a space, newline or percent sign
  // inside a name or path has to be escaped. Tabs, control bytes, bytes that are not UTF-8 and an
  // empty path must survive as well.
  RootWindowRecord record;
  record.display = ":0";
  record.pixmap = 4194305;
  record.images = {{"xrandr:HDMI 1", "/home/me/my pictures/100%\nnew\tline.jpg"},
                   {"xrandr:%", std::string("/bad\xFF\x01 bytes")},
                   {"xrandr:empty", ""}};
  const auto text = render_root_window_record(record);
  EXPECT_EQ(parse_root_window_record(text), record);

  testing::TempDir dir;
  // The state folder does not exist yet. Reading then succeeds with no record, which keeps
  // "nothing written so far" apart from an error, and writing has to create the folder.
  const auto file = dir.path() / "state" / "record.txt";
  EXPECT_EQ(read_root_window_record(file).value(), std::nullopt);
  ASSERT_TRUE(write_root_window_record(file, record));
  EXPECT_EQ(read_root_window_record(file).value(), record);
  // In turn: no header, a wrong header, a pixmap that is not a number, and a percent escape with
  // one hex digit instead of two. A damaged record is refused as a whole rather than read in part.
  for (const char* broken : {"", "something else\n", "tovanel-root-window-wallpaper 1\npixmap x\n",
                             "tovanel-root-window-wallpaper 1\nimage a%4 b\n"}) {
    EXPECT_FALSE(parse_root_window_record(broken)) << broken;
  }
}

}  // namespace
}  // namespace tovanel
