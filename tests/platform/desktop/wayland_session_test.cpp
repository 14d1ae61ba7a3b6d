// Wayland sessions without a compositor: which session it is, the backends
// chosen for it, a compositor that does not answer or hangs up, GNOME's
// display configuration read into monitors, the composed spanned picture,
// swaybg's and sway's arguments, and the idle source that is not there.
#include <signal.h>

#include <gtest/gtest.h>

#include "common/result.hpp"
#include "fakes/unanswering_compositor.hpp"
#include "imaging/image_decoding.hpp"
#include "platform/desktop/composed_wallpaper.hpp"
#include "platform/desktop/cover_image.hpp"
#include "platform/desktop/desktop_facilities.hpp"
#include "platform/desktop/monitor_assignment.hpp"
#include "platform/desktop/mutter_monitors.hpp"
#include "platform/desktop/no_wallpaper_setter.hpp"
#include "platform/desktop/plasma_wallpaper.hpp"
#include "platform/desktop/root_window_wallpaper.hpp"
#include "platform/desktop/session_bus.hpp"
#include "platform/desktop/session_type.hpp"
#include "platform/desktop/swaybg_wallpaper.hpp"
#include "platform/desktop/wayland_output_watch.hpp"
#include "platform/desktop/wayland_outputs.hpp"
#include "platform/idle_time.hpp"
#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using Rgb = std::array<std::uint8_t, 3>;

// A WAYLAND_DISPLAY that is set and not empty decides at once, even against a session type of x11.
// Otherwise the session type has to say wayland; anything else, "tty" and no value included,
// counts as X11.
TEST(SessionType, WaylandDisplayOrTheSessionTypeSaysWayland) {
  struct Case {
    std::optional<const char*> wayland_display;
    std::optional<const char*> session_type;
    SessionType want;
  };
  const Case cases[] = {
      {"wayland-0", std::nullopt, SessionType::Wayland},
      {"wayland-0", "x11", SessionType::Wayland},
      {std::nullopt, "wayland", SessionType::Wayland},
      {"", "wayland", SessionType::Wayland},
      {"", std::nullopt, SessionType::X11},
      {std::nullopt, "x11", SessionType::X11},
      {std::nullopt, "tty", SessionType::X11},
      {std::nullopt, std::nullopt, SessionType::X11},
  };
  for (const auto& [display, type, want] : cases) {
    MapEnvironment env;
    // XWayland's DISPLAY changes nothing.
    env.set("DISPLAY", ":0");
    // An unset variable and an empty one are different cases: nullopt leaves the name out of the
    // environment, "" puts it in without a value.
    if (display) env.set("WAYLAND_DISPLAY", *display);
    if (type) env.set("XDG_SESSION_TYPE", *type);
    EXPECT_EQ(current_session_type(env), want)
        << display.value_or("(unset)") << " " << type.value_or("(unset)");
  }
}

TEST(SessionType, TheMissingSetterNamesTheSessionAndTheDesktop) {
  MapEnvironment env;
  env.set("WAYLAND_DISPLAY", "wayland-1");
  // Without XDG_CURRENT_DESKTOP the desktop is called unknown; the same environment with the name
  // added gives the second message.
  EXPECT_EQ(no_wallpaper_setter_message(env),
            "no wallpaper setter for this desktop session (wayland, unknown)");
  env.set("XDG_CURRENT_DESKTOP", "sway");
  EXPECT_EQ(no_wallpaper_setter_message(env),
            "no wallpaper setter for this desktop session (wayland, sway)");
}

TEST(WaylandFacilities, NoXBackendOnAWaylandSessionEvenWithXWayland) {
  enum class Backend { Composed, Plasma, None };
  // "ubuntu:GNOME" shows that the variable is a list separated by colons, of which one entry
  // suffices. For sway the environment built below holds neither a PATH nor a sway socket, and the
  // outcome is the same as for an unsupported desktop.
  const std::pair<const char*, Backend> cases[] = {
      {"GNOME", Backend::Composed}, {"ubuntu:GNOME", Backend::Composed},
      {"KDE", Backend::Plasma},     {"sway", Backend::None},
      {"XFCE", Backend::None},      {"", Backend::None},
  };
  testing::TempDir runtime;
  for (const auto& [desktop, want] : cases) {
    MapEnvironment env;
    env.set("XDG_CURRENT_DESKTOP", desktop);
    env.set("DISPLAY", ":0");
    // No compositor listens there.
    env.set("WAYLAND_DISPLAY", "wayland-none");
    // A WAYLAND_DISPLAY without a slash is looked up in this folder. It is a fresh temporary one,
    // so the tests never reach the compositor of the machine they run on.
    env.set("XDG_RUNTIME_DIR", runtime.path().string());
    // Points at a socket that does not exist, which keeps the session bus of the machine out of
    // the test as well.
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (runtime.path() / "no-bus").string());
    const auto made = make_desktop_facilities(env, runtime.path() / "state");
    ASSERT_NE(made.wallpaper, nullptr) << desktop;
    EXPECT_NE(made.lock_screen, nullptr) << desktop;
    EXPECT_EQ(dynamic_cast<const RootWindowWallpaper*>(made.wallpaper.get()), nullptr) << desktop;
    // The three flags are each compared with the wanted backend, so exactly one of them has to be
    // true; a desktop that got two kinds wrong would fail twice with its name.
    const bool composed = dynamic_cast<const ComposedWallpaper*>(made.wallpaper.get()) != nullptr;
    const bool plasma = dynamic_cast<const PlasmaWallpaper*>(made.wallpaper.get()) != nullptr;
    const bool none = dynamic_cast<const NoWallpaperSetter*>(made.wallpaper.get()) != nullptr;
    EXPECT_EQ(composed, want == Backend::Composed) << desktop;
    EXPECT_EQ(plasma, want == Backend::Plasma) << desktop;
    EXPECT_EQ(none, want == Backend::None) << desktop;
    // The compositor cannot be reached: said in words of this system.
    const auto listed = made.wallpaper->list_attached_monitors();
    ASSERT_FALSE(listed) << desktop;
    // IDesktopWallpaper is the Windows interface for this job; its name has no place in a message
    // on Linux.
    EXPECT_EQ(listed.error().message.find("IDesktop"), std::string::npos);
    if (want == Backend::None) {
      const auto set = made.wallpaper->set_wallpaper_all_monitors(runtime.path() / "a.png");
      ASSERT_FALSE(set);
      // The first character of desktop tells whether it is empty; the empty name is reported as
      // unknown. The file a.png is never written, so the refusal does not depend on the picture.
      EXPECT_EQ(set.error().message, "no wallpaper setter for this desktop session (wayland, " +
                                         std::string(*desktop ? desktop : "unknown") + ")");
    }
  }
}

// Each wait on the compositor ends at its deadline or when the compositor
// goes, with what happened; none holds its caller for good. Any deadline
// shows it: the silent one never answers.
TEST(WaylandFacilities, ACompositorThatDoesNotAnswerOrHangsUpFailsEveryCallerWithItsCause) {
  using Conduct = testing::UnansweringCompositor::Conduct;
  // The number appears in the expected cause below, "within 50 ms", so the two have to change
  // together.
  constexpr std::chrono::milliseconds kLimit(50);
  const std::pair<Conduct, std::string> cases[] = {
      {Conduct::Silent, "the Wayland compositor did not answer within 50 ms"},
      {Conduct::HangsUp, "the connection to the Wayland compositor failed"},
  };
  testing::TempDir runtime;
  for (const auto& [conduct, cause] : cases) {
    // Both rounds use one socket path, and the compositor is local to the loop, so the first is
    // destroyed before the second is made.
    testing::UnansweringCompositor compositor(runtime.path() / "wayland-fake", conduct);
    ASSERT_TRUE(compositor.listening()) << cause;

    const auto probed = probe_wayland_compositor(compositor.socket(), kLimit);
    ASSERT_FALSE(probed) << cause;
    EXPECT_EQ(probed.error().message, kMonitorCountFailed);
    // The cause may go on after the expected words, so its start is compared. A missing cause
    // becomes an empty string and fails the check.
    EXPECT_TRUE(probed.error().cause.value_or("").starts_with(cause)) << text(probed.error());

    // The callback is for changes of the outputs; here the watch does not start, so it has nothing
    // to do.
    const auto watched = watch_wayland_outputs(
        compositor.socket(), [] {}, kLimit);
    ASSERT_FALSE(watched) << cause;
    EXPECT_EQ(watched.error().message, kMonitorWatchFailed);
    EXPECT_TRUE(watched.error().cause.value_or("").starts_with(cause)) << text(watched.error());

    // The idle source reports a compositor it cannot use with a null pointer and not with an
    // error, which its callers must check for.
    EXPECT_EQ(make_wayland_idle_time(compositor.socket(), std::chrono::steady_clock::now,
                                     kWaylandIdleNotice, kLimit),
              nullptr)
        << cause;
  }
}

// A GetCurrentState reply: the physical monitors with their current modes,
// the logical monitors, and the layout mode.
VariantPtr display_state(const std::string& physical, const std::string& logical,
                         std::uint32_t layout_mode) {
  // Builds the reply as GVariant text. The caller joins several monitors with commas, and they
  // land inside the two square brackets.
  const std::string text = "(uint32 1, [" + physical + "], [" + logical +
                           "], {'layout-mode': <uint32 " + std::to_string(layout_mode) + ">})";
  GError* error = nullptr;
  // Passing the full type makes the parser reject text of any other shape and gives plain numbers
  // their exact types. With no end pointer, the whole string has to be used up.
  GVariant* parsed =
      g_variant_parse(G_VARIANT_TYPE("(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})"),
                      text.c_str(), nullptr, nullptr, &error);
  // The text is printed along with the parser's message, since it is put together from pieces. The
  // error is freed after it has been printed.
  EXPECT_NE(parsed, nullptr) << (error ? error->message : "") << "\n" << text;
  if (error) g_error_free(error);
  return VariantPtr(parsed ? g_variant_ref_sink(parsed) : nullptr);
}

// One monitor with a single mode: "DP-1", 3840, 2160 gives the mode '3840x2160@60' at 60.0 Hz with
// the scales 1.0 and 2.0 on offer. With current = false the mode is still listed, but marked as
// not in use.
std::string physical_monitor(const std::string& connector, int width, int height,
                             bool current = true) {
  return "(('" + connector + "', 'v', 'p', 's'), [('" + std::to_string(width) + "x" +
         std::to_string(height) + "@60', " + std::to_string(width) + ", " + std::to_string(height) +
         ", 60.0, 1.0, [1.0, 2.0], {'is-current': <" + (current ? "true" : "false") +
         ">})], @a{sv} {})";
}

// Refers to the physical monitor by the same four strings that physical_monitor() writes, so a
// connector matches when both helpers get the same name. std::to_string writes a scale of 2 as
// 2.000000, which the parser reads as a double.
std::string logical_monitor(int x, int y, double scale, int transform, bool primary,
                            const std::string& connector) {
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(scale) +
         ", uint32 " + std::to_string(transform) + ", " + (primary ? "true" : "false") + ", [('" +
         connector + "', 'v', 'p', 's')], @a{sv} {})";
}

TEST(MutterMonitors, LogicalMonitorsInTheCompositorsCoordinates) {
  // The values of the reply's layout-mode. In the logical layout a monitor's size is its mode
  // divided by the scale; in the physical one the scale leaves it alone.
  constexpr std::uint32_t kLogical = 1;
  constexpr std::uint32_t kPhysical = 2;
  struct Case {
    const char* what;
    std::string physical;
    std::string logical;
    std::uint32_t layout;
    std::vector<NativeMonitor> want;
  };
  // The sizes follow from mode, scale and transform: 3840 x 2160 at scale 2 is 1920 x 1080 in the
  // logical layout. Transform 1 is a quarter turn and swaps 1920 x 1200 to 1200 x 1920; transform
  // 6 is a flipped half turn and swaps nothing.
  const Case cases[] = {
      {"two monitors side by side, the right one primary",
       physical_monitor("Virtual-1", 1920, 1080) + ", " + physical_monitor("Virtual-2", 1280, 1024),
       logical_monitor(0, 0, 1, 0, false, "Virtual-1") + ", " +
           logical_monitor(1920, 0, 1, 0, true, "Virtual-2"),
       kLogical,
       {{"wayland:Virtual-1", 0, 0, 1920, 1080, {"Virtual-1"}, false},
        {"wayland:Virtual-2", 1920, 0, 1280, 1024, {"Virtual-2"}, true}}},
      {"a scale of 2 halves the logical size",
       physical_monitor("DP-1", 3840, 2160),
       logical_monitor(0, 0, 2, 0, true, "DP-1"),
       kLogical,
       {{"wayland:DP-1", 0, 0, 1920, 1080, {"DP-1"}, true}}},
      {"the physical layout keeps the mode's size",
       physical_monitor("DP-1", 3840, 2160),
       logical_monitor(0, 0, 2, 0, true, "DP-1"),
       kPhysical,
       {{"wayland:DP-1", 0, 0, 3840, 2160, {"DP-1"}, true}}},
      {"turned by 90 degrees",
       physical_monitor("eDP-1", 1920, 1200),
       logical_monitor(0, 0, 1, 1, true, "eDP-1"),
       kLogical,
       {{"wayland:eDP-1", 0, 0, 1200, 1920, {"eDP-1"}, true}}},
      {"turned by 180 degrees and flipped",
       physical_monitor("eDP-1", 1920, 1200),
       logical_monitor(0, 0, 1, 6, true, "eDP-1"),
       kLogical,
       {{"wayland:eDP-1", 0, 0, 1920, 1200, {"eDP-1"}, true}}},
      {"a monitor without a current mode is left out",
       physical_monitor("DP-1", 1920, 1080) + ", " + physical_monitor("DP-2", 1920, 1080, false),
       logical_monitor(0, 0, 1, 0, true, "DP-1") + ", " +
           logical_monitor(1920, 0, 1, 0, false, "DP-2"),
       kLogical,
       {{"wayland:DP-1", 0, 0, 1920, 1080, {"DP-1"}, true}}},
  };
  for (const auto& c : cases) {
    const VariantPtr state = display_state(c.physical, c.logical, c.layout);
    ASSERT_NE(state, nullptr) << c.what;
    // The reader gets the variant borrowed; state keeps it alive until the end of the round. The
    // ids it makes are "wayland:" and the connector's name.
    const auto monitors = mutter_monitors_from_state(state.get());
    ASSERT_TRUE(monitors) << c.what << ": " << monitors.error();
    EXPECT_EQ(*monitors, c.want) << c.what;
  }
  // g_variant_new returns a floating reference, which ref_sink turns into one that VariantPtr can
  // own. A reply of another type and no reply at all both have to come back as errors.
  VariantPtr other(g_variant_ref_sink(g_variant_new("(s)", "x")));
  EXPECT_FALSE(mutter_monitors_from_state(other.get()));
  EXPECT_FALSE(mutter_monitors_from_state(nullptr));
}

TEST(MainMonitor, ThePrimaryWhereTheDesktopSaysElseTheOneAtTheOrigin) {
  // Neither of these two says anything about being primary, which is different from saying false:
  // the first stands for desktops that do not tell.
  const NativeMonitor origin{"wayland:A", 0, 0, 10, 10, {"A"}};
  const NativeMonitor right{"wayland:B", 10, 0, 10, 10, {"B"}};
  NativeMonitor primary_right = right;
  primary_right.primary = true;
  NativeMonitor not_primary = origin;
  not_primary.primary = false;
  // With nothing said about a primary, the monitor at (0, 0) is taken wherever it stands in the
  // list.
  EXPECT_EQ(main_native_monitor({origin, right}), origin);
  EXPECT_EQ(main_native_monitor({right, origin}), origin);
  // A named primary goes before the monitor at the origin.
  EXPECT_EQ(main_native_monitor({not_primary, primary_right}), primary_right);
  // No primary and none at the origin: a monitor is still returned, and just an empty list gives
  // none.
  EXPECT_EQ(main_native_monitor({right}), right);
  EXPECT_EQ(main_native_monitor({}), std::nullopt);
}

// A desktop that draws one spanned picture; it keeps what it was told.
class RecordingSpannedSetting final : public SpannedPictureSetting {
 public:
  bool available() const override { return true; }
  // A refusal comes before the picture is noted, so shown() goes on naming the last one that was
  // accepted, as a real desktop would.
  Result<void, DesktopError> show(const fs::path& picture) override {
    if (refuse) return std::unexpected(DesktopError{"refused"});
    shown_.push_back(picture);
    return {};
  }
  std::optional<fs::path> shown() const override {
    if (shown_.empty()) return std::nullopt;
    return shown_.back();
  }
  const std::vector<fs::path>& history() const { return shown_; }
  // Set by a test to make the following show() calls fail.
  bool refuse = false;

 private:
  std::vector<fs::path> shown_;
};

constexpr Rgb kRed{220, 20, 30};
constexpr Rgb kBlue{10, 40, 200};
constexpr Rgb kGreen{30, 180, 60};

// Runs the composed wallpaper without a compositor or a desktop: monitors_ stands for the
// compositor's answer and setting_ for the desktop's setting. A test applies pictures through
// wallpaper(), then reads the file that setting_ was given through shown_at().
class ComposedWallpaperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [name, colour] : {std::pair{"red.png", kRed}, std::pair{"blue.png", kBlue},
                                       std::pair{"green.png", kGreen}}) {
      // 32 x 24 has the shape of the 640 x 480 monitor but not of the 1280 x 800 one, where it is
      // scaled to 1280 x 960 and cropped. Solid colours make the crop invisible to the checks.
      testing::write_solid_png(pictures_.path() / name, 32, 24, colour);
    }
  }
  // The lambda reads monitors_ when the wallpaper asks and not when it is made, and it holds the
  // fixture's this pointer, so the object must not outlive the test. Objects made by separate
  // calls share the state folder and the setting.
  ComposedWallpaper wallpaper(std::string session = "wayland:/run/wayland-0") {
    return ComposedWallpaper(
        {[this]() -> Result<std::vector<NativeMonitor>, DesktopError> { return monitors_; },
         std::move(session),
         state_.path(),
         {&setting_}});
  }
  fs::path picture(const char* name) const { return pictures_.path() / name; }
  // Decodes the picture afresh on each call, so it follows whatever was shown last. Failures are
  // recorded and give black, because a function with a result cannot use ASSERT.
  Rgb shown_at(int x, int y) {
    const auto shown = setting_.shown();
    EXPECT_TRUE(shown);
    if (!shown) return {};
    const auto decoded = decode_image_file(*shown);
    EXPECT_TRUE(decoded);
    if (!decoded) return {};
    // The rectangle around both monitors: the right one ends at 1280 + 640 = 1920, and its lower
    // edge at 200 + 480 = 680 stays above the left one's 800.
    EXPECT_EQ(decoded->width, 1280u + 640u);
    EXPECT_EQ(decoded->height, 800u);
    const RgbImage rgb = to_rgb(*decoded);
    // Three bytes a pixel, row by row: (1, 1) starts at byte (1 * 1920 + 1) * 3 = 5763.
    const std::size_t at = (std::size_t(y) * rgb.width + std::size_t(x)) * 3;
    return {rgb.pixels[at], rgb.pixels[at + 1], rgb.pixels[at + 2]};
  }

  // A monitor of 1280 x 800 with a smaller one right of it, lower down.
  std::vector<NativeMonitor> monitors_{{"wayland:DP-1", 0, 0, 1280, 800, {"DP-1"}, false},
                                       {"wayland:DP-2", 1280, 200, 640, 480, {"DP-2"}, true}};
  testing::TempDir pictures_;
  testing::TempDir state_;
  RecordingSpannedSetting setting_;
};

TEST_F(ComposedWallpaperTest, EachMonitorsPhotoFillsItsLogicalRectangle) {
  auto desktop = wallpaper();
  ASSERT_TRUE(desktop.apply_monitor_wallpapers(
      {{"wayland:DP-1", picture("red.png"), 0, 0, 1280, 800},
       {"wayland:DP-2", picture("blue.png"), 1280, 200, 640, 480}}));
  EXPECT_EQ(shown_at(1, 1), kRed);
  // The last pixel of the left monitor. For the right one, (1919, 679) is the last, from 1280 +
  // 640 - 1 and 200 + 480 - 1.
  EXPECT_EQ(shown_at(1279, 799), kRed);
  EXPECT_EQ(shown_at(1281, 201), kBlue);
  EXPECT_EQ(shown_at(1919, 679), kBlue);
  // Outside every monitor: nothing drawn.
  EXPECT_EQ(shown_at(1500, 100), (Rgb{0, 0, 0}));
  // Below the right monitor, which ends at row 680; the check before it lies above the monitor,
  // which starts at row 200.
  EXPECT_EQ(shown_at(1500, 700), (Rgb{0, 0, 0}));
  // The primary monitor's picture is the current one.
  EXPECT_EQ(desktop.current_wallpaper_path(), picture("blue.png"));

  // One monitor changed: the other keeps its photo, the earlier file goes.
  const fs::path first = *setting_.shown();
  // Names the one monitor that is not primary, so the current picture must stay blue although the
  // screen picture is made anew.
  ASSERT_TRUE(
      desktop.apply_monitor_wallpapers({{"wayland:DP-1", picture("green.png"), 0, 0, 1280, 800}}));
  EXPECT_NE(*setting_.shown(), first);
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(shown_at(640, 400), kGreen);
  // The centre of the right monitor, 1280 + 320 and 200 + 240. Its photo was not part of this call
  // and comes from what the wallpaper kept.
  EXPECT_EQ(shown_at(1600, 440), kBlue);
  EXPECT_EQ(desktop.current_wallpaper_path(), picture("blue.png"));

  // The whole desktop at once.
  ASSERT_TRUE(desktop.set_wallpaper_all_monitors(picture("red.png")));
  EXPECT_EQ(shown_at(640, 400), kRed);
  EXPECT_EQ(shown_at(1600, 440), kRed);
}

TEST_F(ComposedWallpaperTest, AnotherSessionsRecordOrARefusalIsNotTheCurrentPicture) {
  ASSERT_TRUE(
      wallpaper("wayland:/run/wayland-0")
          .apply_monitor_wallpapers({{"wayland:DP-2", picture("blue.png"), 1280, 200, 640, 480}}));
  // Same state folder, same setting and still our picture, but another session name: the record of
  // the first session must not be taken for this one's.
  EXPECT_EQ(wallpaper("wayland:/run/wayland-1").current_wallpaper_path(), std::nullopt);

  // The settings name another picture now: nothing of ours is shown.
  ASSERT_TRUE(setting_.show(picture("green.png")));
  EXPECT_EQ(wallpaper().current_wallpaper_path(), std::nullopt);

  // Counts the composed pictures by their extension, as the folder also holds the wallpaper's
  // record. The test's own photos lie in another folder.
  const auto pictures_in_state = [&] {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(state_.path())) {
      count += entry.path().extension() == ".png";
    }
    return count;
  };
  // Taken before the refusal, so the comparison at the end does not depend on how many pictures
  // the earlier call left.
  const int before = pictures_in_state();
  setting_.refuse = true;
  const auto refused =
      wallpaper().apply_monitor_wallpapers({{"wayland:DP-1", picture("red.png"), 0, 0, 1280, 800}});
  ASSERT_FALSE(refused);
  // The message is the wallpaper's own and not the word "refused" that the setting returned.
  EXPECT_EQ(refused.error().message, kPublishFailed);
  // The refused picture is not left behind.
  EXPECT_EQ(pictures_in_state(), before);
}

TEST(ScreenBounds, TheRectangleAroundEveryMonitor) {
  // No monitors give the default rectangle.
  EXPECT_EQ(screen_bounds({}), (ScreenBounds{}));
  // The right edge is 100 + 30 = 130 and the lower edge the larger of 50 and 20 + 60, so 80.
  EXPECT_EQ(screen_bounds({{"a", 0, 0, 100, 50}, {"b", 100, 20, 30, 60}}),
            (ScreenBounds{0, 0, 130, 80}));
  // The corner may be negative. From -40 to 20 is a width of 60, from -10 to 20 a height of 30.
  EXPECT_EQ(screen_bounds({{"a", -40, -10, 40, 30}, {"b", 0, 0, 20, 20}}),
            (ScreenBounds{-40, -10, 60, 30}));
}

TEST(Swaybg, ArgumentsAndThePathsSwayIsHanded) {
  // Each output gets its own group of output, picture and mode, in the order given, because swaybg
  // applies -i and -m to the -o before them.
  EXPECT_EQ(swaybg_arguments({{"HEADLESS-1", "/a/b.png"}, {"DP-2", "/c.jpg"}}),
            (std::vector<std::string>{"-o", "HEADLESS-1", "-i", "/a/b.png", "-m", "fill", "-o",
                                      "DP-2", "-i", "/c.jpg", "-m", "fill"}));
  // Letters, digits and the marks / . _ - + pass. An empty path, a space, a quote, a dollar sign,
  // a backtick, a tilde and letters outside ASCII are refused: a command handed over as text could
  // be split or expanded at several of these.
  const std::pair<const char*, bool> paths[] = {
      {"/root/.local/share/com.tovanel.desktop/desktop/swaybg-ab12.jpg", true},
      {"/home/a_b/x+y-1.png", true},
      {"", false},
      {"/home/a b/x.png", false},
      {"/home/$HOME/x.png", false},
      {"/home/`id`/x.png", false},
      {"/home/~/x.png", false},
      {"/home/a\"b/x.png", false},
      {"/home/사진/x.png", false},
  };
  for (const auto& [path, plain] : paths) EXPECT_EQ(plain_sway_path(path), plain) << path;
}

// sway's command stands in as a program that takes anything; the pictures
// need not be images for it.
TEST(Swaybg, TheRecordAndEachMonitorsCopyOutliveTheNextChange) {
  testing::TempDir folder;
  const fs::path state = folder.path() / "desktop";
  const std::vector<NativeMonitor> monitors = {
      {"wayland:HEADLESS-1", 0, 0, 1920, 1080, {"HEADLESS-1"}},
      {"wayland:HEADLESS-2", 1920, 0, 1280, 1024, {"HEADLESS-2"}}};
  // The two empty fields are the swaybg program and its environment, which the test with the long
  // name fills in. Here the pictures go through sway's own command instead.
  SwaybgOptions options{
      [&]() -> Result<std::vector<NativeMonitor>, DesktopError> { return monitors; },
      {},
      {},
      "wayland-1",
      state};
  // /bin/true ignores its arguments and exits with 0, so each change counts as accepted and the
  // record is written. The socket's name is merely passed on.
  options.sway = SwayIpc{"/bin/true", "sway-ipc.sock"};
  SwaybgWallpaper wallpaper(std::move(options));
  // Each file holds its own name, so a copy under another name can still be told by its content.
  for (const char* name : {"left.jpg", "right.jpg", "next.jpg"}) {
    testing::write_file(folder.path() / name, name);
  }
  ASSERT_TRUE(wallpaper.apply_monitor_wallpapers(
      {{"wayland:HEADLESS-1", folder.path() / "left.jpg", 0, 0, 1920, 1080},
       {"wayland:HEADLESS-2", folder.path() / "right.jpg", 1920, 0, 1280, 1024}}));
  EXPECT_TRUE(fs::exists(wallpaper.record_file()));
  // A change of one monitor keeps the other one's picture.
  ASSERT_TRUE(wallpaper.apply_monitor_wallpapers(
      {{"wayland:HEADLESS-2", folder.path() / "next.jpg", 1920, 0, 1280, 1024}}));
  ASSERT_TRUE(fs::exists(wallpaper.record_file()));
  const auto current = wallpaper.current_wallpaper_path();
  // Two layers: the call may fail, and it may succeed without a picture. Both have to be ruled out
  // before the path is read.
  ASSERT_TRUE(current && *current);
  // The monitor at the origin was not part of the second call, and its picture is still the left
  // one. Content is compared because the path may be that of the copy.
  EXPECT_EQ(testing::read_file(**current), "left.jpg");
  std::vector<std::string> shown;
  for (const auto& name : testing::file_names_in(state)) {
    const fs::path file = state / name;
    if (file != wallpaper.record_file()) shown.push_back(testing::read_file(file));
  }
  // The order of the copies' file names says nothing about their contents, so the contents are
  // sorted before they are compared.
  std::sort(shown.begin(), shown.end());
  // right.jpg has been replaced and its copy is gone; the copy of left.jpg must stay, as the
  // record still needs it.
  EXPECT_EQ(shown, (std::vector<std::string>{"left.jpg", "next.jpg"}));
}

// The kernel names a process by the first 15 bytes of its file's name, so a
// longer name is never seen running: it must not be left behind unrecorded.
TEST(Swaybg, OneThatRunsUnderAnotherNameIsStoppedNotLeftRunning) {
  testing::TempDir folder;
  // 23 characters, of which the kernel keeps "swaybg-with-a-l", so the process never shows the
  // full name that is looked for.
  const fs::path program = folder.path() / "swaybg-with-a-long-name";
  const fs::path pid_file = folder.path() / "pid";
  // The script writes its process id to a second file and renames it, so a pid file that exists is
  // complete. It then loops without end: if it is gone later, it was stopped and did not finish by
  // itself.
  testing::write_file(program, "#!/bin/sh\necho $$ > '" + pid_file.string() + ".new'\n/bin/mv '" +
                                   pid_file.string() + ".new' '" + pid_file.string() +
                                   "'\nwhile :; do sleep 1; done\n");
  fs::permissions(program, fs::perms::owner_all);
  const std::vector<NativeMonitor> monitors = {
      {"wayland:HEADLESS-1", 0, 0, 640, 480, {"HEADLESS-1"}}};
  testing::write_file(folder.path() / "a.jpg", "a");
  // The stand-in names itself before it waits; one stopped before it could
  // (a loaded machine) is tried again with twice the time to settle.
  for (auto settle = std::chrono::milliseconds(200);
       settle <= std::chrono::seconds(120) && !fs::exists(pid_file); settle *= 2) {
    // The settle time starts at 200 ms and doubles up to 102400 ms, ten tries at most. The loop
    // ends as soon as a run got far enough to write its pid file.
    SwaybgOptions options{
        [&]() -> Result<std::vector<NativeMonitor>, DesktopError> { return monitors; },
        program,
        {"PATH=/usr/bin:/bin"},
        "wayland-1",
        folder.path() / "desktop",
        settle};
    SwaybgWallpaper wallpaper(std::move(options));
    const auto applied = wallpaper.apply_monitor_wallpapers(
        {{"wayland:HEADLESS-1", folder.path() / "a.jpg", 0, 0, 640, 480}});
    ASSERT_FALSE(applied);
    // The words may stand in the message or in its cause, so both are searched as one text.
    const std::string said = applied.error().message + " " + applied.error().cause.value_or("");
    EXPECT_NE(said.find("does not run under its own name and was stopped"), std::string::npos)
        << said;
  }
  // Without the file there is no process id to ask about, and the check below would prove nothing.
  ASSERT_TRUE(fs::exists(pid_file));
  const pid_t pid = std::stoi(testing::read_file(pid_file));
  // Signal 0 sends nothing and just tells whether the process exists. An ended child that nobody
  // has waited for still counts as existing, so the wallpaper must also have collected it.
  const bool still_there = ::kill(pid, 0) == 0;
  // Ends the script before the failure is reported, so that a failing test leaves no endless loop
  // behind.
  if (still_there) ::kill(pid, SIGKILL);
  EXPECT_FALSE(still_there);
}

TEST(SessionIdleTime, NoSourceOnAWaylandSessionIsNoSourceAndSaidOnce) {
  testing::TempDir runtime;
  for (const char* desktop : {"GNOME", "KDE", "sway"}) {
    MapEnvironment env;
    env.set("XDG_CURRENT_DESKTOP", desktop);
    // XWayland's display would answer with a wrong idle time: it is not asked.
    env.set("DISPLAY", ":0");
    env.set("WAYLAND_DISPLAY", "wayland-none");
    env.set("XDG_RUNTIME_DIR", runtime.path().string());
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (runtime.path() / "no-bus").string());
    // New for each desktop, so the comparison below demands exactly one line per call and not one
    // in total.
    std::vector<std::string> said;
    // The line arrives as a view, so it is copied into a string before the callback returns.
    const auto idle =
        make_session_idle_time(env, [&](std::string_view line) { said.emplace_back(line); });
    // A missing source is a null pointer and a line said to the user, not an error.
    EXPECT_EQ(idle, nullptr) << desktop;
    EXPECT_EQ(said,
              std::vector<std::string>{
                  "screensaver: no idle time source on this desktop session (wayland, " +
                  std::string(desktop) + "); the idle watch stays off"})
        << desktop;
  }
}

}  // namespace
}  // namespace tovanel
