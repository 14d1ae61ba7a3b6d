// XFCE's pictures against the real xfconfd on a private session bus, read
// back through xfconf-query, and against no bus at all; and what XFCE's
// desktop draws of a layout.
#include "platform/desktop/xfce_wallpaper.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "fakes/recording_desktop.hpp"
#include "imaging/image_decoding.hpp"
#include "platform/desktop/cover_image.hpp"
#include "support/child_process.hpp"
#include "support/image_fixtures.hpp"
#include "support/private_bus.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// XFCE names a monitor's settings by its output, not by the monitor's name.
constexpr const char* kLeft = "/backdrop/screen0/monitorDP-1/";
// Like kLeft, it ends in a slash, so a test appends the rest directly, as in
// /backdrop/screen0/monitorHDMI-1/workspace0/last-image.
constexpr const char* kRight = "/backdrop/screen0/monitorHDMI-1/";
// The right monitor spans two outputs.
constexpr const char* kRightToo = "/backdrop/screen0/monitorHDMI-2/";

// Each test gets its own bus, recording desktop and temporary folders. It may change the monitors
// on desktop_, then builds the object under test with wallpaper(), calls it, and reads the result
// from the channel through query() or property(), or from log_.
class XfceWallpaperTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests may rely on a usable
  // address_.
  void SetUp() override {
    // xfconfd is started by the bus on the first call and keeps its files
    // in the test's folder.
    bus_ = std::make_unique<testing::PrivateBus>(home_.path());
    address_ = bus_->address();
    ASSERT_FALSE(address_.empty()) << "dbus-daemon gave no address";
    desktop_ = std::make_unique<testing::RecordingDesktop>();
    // The two monitors stand side by side and together fill 1280x800. The last list in each holds
    // the output names, which are what the property paths are built from; the xrandr ids turn up
    // in errors and log lines.
    desktop_->set_monitors({{"xrandr:LEFT", 0, 0, 640, 800, {"DP-1"}},
                            {"xrandr:RIGHT", 640, 0, 640, 800, {"HDMI-1", "HDMI-2"}}});
    for (const auto& [name, colour] :
         {std::pair{"red.png", std::array<std::uint8_t, 3>{220, 20, 30}},
          std::pair{"blue.png", std::array<std::uint8_t, 3>{10, 40, 200}}}) {
      // The red channel is 220 in one picture and 10 in the other, which lets a test tell them
      // apart after scaling.
      testing::write_solid_png(pictures_.path() / name, 16, 16, colour);
    }
  }

  // Hands desktop_ over, so call it once per test and after any set_monitors. A test that wants to
  // inspect the desktop later must take the raw pointer first. The log callback holds this
  // fixture, so the result must not outlive the test.
  XfceWallpaper wallpaper(std::optional<std::string> bus) {
    return XfceWallpaper(std::move(desktop_),
                         {state_.path() / "desktop", std::move(bus),
                          [this](std::string_view line) { log_.emplace_back(line); }});
  }

  // Runs xfconf-query on the xfce4-desktop channel and returns the lines it prints. The bus
  // address goes in through the child's environment, which keeps the developer's own session out
  // of it. Pass at least one argument, since the failure message reads argv[3].
  std::vector<std::string> query(std::vector<std::string> args) const {
    std::vector<std::string> argv{"xfconf-query", "-c", "xfce4-desktop"};
    argv.insert(argv.end(), args.begin(), args.end());
    testing::ChildProcess run(argv, {{"DBUS_SESSION_BUS_ADDRESS", address_}});
    std::vector<std::string> lines;
    while (auto line = run.read_line(10s)) lines.push_back(*line);
    EXPECT_EQ(run.wait(10s), 0) << argv[3];
    return lines;
  }
  // Gives the first line printed, or an empty string if there was none. A nonzero exit has by then
  // already failed the test inside query().
  std::string property(const std::string& name) const {
    const auto lines = query({"-p", name});
    return lines.empty() ? "" : lines.front();
  }
  fs::path picture(const char* name) const { return pictures_.path() / name; }
  // Debian's XFCE reads the distribution's defaults (desktop-base) from a
  // fixed path, so a fresh channel may already list monitor0 and monitor1.
  std::set<std::string> vendor_defaults() const {
    const auto lines = query({"-l"});
    return {lines.begin(), lines.end()};
  }

  // Members are destroyed in reverse order, so the bus goes before home_, the folder it was given.
  testing::TempDir home_, state_, pictures_;
  std::unique_ptr<testing::PrivateBus> bus_;
  std::string address_;
  std::unique_ptr<testing::RecordingDesktop> desktop_;
  std::vector<std::string> log_;
};

TEST_F(XfceWallpaperTest, EveryOutputsWorkspacesNameOnePictureSpanningAllMonitors) {
  // Both workspaces the channel lists are set, on every monitor.
  for (const char* workspace : {"workspace0", "workspace1"}) {
    // The -n flag creates the property and needs the type beside it. Only the left monitor is
    // seeded, so workspace1 exists for DP-1 and not for the HDMI outputs.
    query(
        {"-p", std::string(kLeft) + workspace + "/last-image", "-n", "-t", "string", "-s", "/old"});
  }
  auto xfce = wallpaper(address_);
  ASSERT_TRUE(
      xfce.apply_monitor_wallpapers({{"xrandr:LEFT", picture("red.png"), 0, 0, 640, 800},
                                     {"xrandr:RIGHT", picture("blue.png"), 640, 0, 640, 800}}));
  // The streamed front() is evaluated only when the check fails, which is when log_ has an entry.
  EXPECT_TRUE(log_.empty()) << log_.front();
  const std::string shown = property(std::string(kLeft) + "workspace0/last-image");
  for (const char* folder : {kLeft, kRight, kRightToo}) {
    for (const char* workspace : {"workspace0", "workspace1"}) {
      // The HDMI outputs never had a workspace1 in the channel, so only their workspace0 is
      // checked.
      if (std::string(folder) != kLeft && std::string(workspace) == "workspace1") continue;
      EXPECT_EQ(property(std::string(folder) + workspace + "/last-image"), shown)
          << folder << workspace;
      // Style 6 goes with one picture laid over both monitors; a single drawn monitor gets 5, as a
      // later test checks.
      EXPECT_EQ(property(std::string(folder) + workspace + "/image-style"), "6")
          << folder << workspace;
    }
  }
  // Listing the whole channel shows that no folder was made from a monitor's id in place of its
  // output.
  for (const auto& line : query({"-l"})) {
    EXPECT_FALSE(line.starts_with("/backdrop/screen0/monitorLEFT") ||
                 line.starts_with("/backdrop/screen0/monitorRIGHT"))
        << line;
  }
  EXPECT_EQ(fs::path(shown).parent_path(), fs::absolute(state_.path() / "desktop"));
  // Each monitor's picture in its place, over the window both span.
  const auto decoded = decode_image_file(shown);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 1280u);
  EXPECT_EQ(decoded->height, 800u);
  const RgbImage rgb = to_rgb(*decoded);
  // Reads the first of three bytes of the pixel at column x in row 400, halfway down. For x = 10
  // the index is (400 * 1280 + 10) * 3 = 1536030. The limit of 150 lies between 220 and 10.
  const auto red_at = [&](std::uint32_t x) { return rgb.pixels[(400 * rgb.width + x) * 3] > 150; };
  // The columns sit 10 pixels inside each monitor's edges: 10 and 630 within 0 to 639, 650 and
  // 1270 within 640 to 1279. A shifted or stretched half would show at the seam.
  EXPECT_TRUE(red_at(10));
  EXPECT_TRUE(red_at(630));
  EXPECT_FALSE(red_at(650));
  EXPECT_FALSE(red_at(1270));

  // A new picture is a new file; the one no longer named is gone.
  ASSERT_TRUE(xfce.set_wallpaper_all_monitors(picture("blue.png")));
  const std::string again = property(std::string(kLeft) + "workspace0/last-image");
  EXPECT_NE(again, shown);
  EXPECT_EQ(property(std::string(kRight) + "workspace0/last-image"), again);
  EXPECT_FALSE(fs::exists(shown));
  // Answered from the program's own record, whatever XFCE holds.
  EXPECT_EQ(xfce.current_wallpaper_path().value(), picture("blue.png"));
}

TEST(XfceLayout, WhatXfcesDesktopDrawsAndWhatItCoversWithoutDrawing) {
  const NativeMonitor left{"xrandr:L", 0, 0, 800, 600, {"DUMMY0"}};
  const NativeMonitor right{"xrandr:R", 800, 0, 800, 600, {"DUMMY1"}};
  const struct {
    const char* name;
    std::vector<NativeMonitor> monitors;
    // In order: the bounds drawn, whether several monitors share one picture, the indexes of
    // monitors with an output, and the indexes of those covered but not drawn. In the split case 0
    // and 2 have outputs, so the bounds reach 800 + 800 = 1600, and monitor 1 between them is not
    // listed as left out.
    XfceLayout layout;
  } cases[] = {
      {"two outputs side by side",
       {left, right},
       {ScreenBounds{0, 0, 1600, 600}, true, {0, 1}, {}}},
      {"one output, a monitor without one beyond the window",
       {left, {"xrandr:NONE", 800, 0, 800, 600}},
       {ScreenBounds{0, 0, 800, 600}, false, {0}, {}}},
      {"one output right of a monitor without one, which the window covers",
       {{"xrandr:NONE", 0, 0, 800, 600}, {"xrandr:R", 800, 0, 800, 600, {"DUMMY0"}}},
       {ScreenBounds{800, 0, 800, 600}, false, {1}, {0}}},
      {"an output split in two, the right half without it, and a second output",
       {{"xrandr:A", 0, 0, 400, 600, {"DUMMY0"}},
        {"xrandr:B", 400, 0, 400, 600},
        {"xrandr:C", 800, 0, 800, 600, {"DUMMY1"}}},
       {ScreenBounds{0, 0, 1600, 600}, true, {0, 2}, {}}},
      {"taller and shorter outputs",
       {left, {"xrandr:T", 800, 0, 600, 900, {"DUMMY1"}}},
       {ScreenBounds{0, 0, 1400, 900}, true, {0, 1}, {}}},
      {"no monitor with an output", {{"xrandr:NONE", 0, 0, 800, 600}}, {}},
  };
  // The last case expects a default XfceLayout, as no output leaves XFCE nothing to draw.
  for (const auto& c : cases) EXPECT_EQ(xfce_layout(c.monitors), c.layout) << c.name;
}

TEST_F(XfceWallpaperTest, AMonitorXfcesWindowCoversWithoutDrawingFailsAndTheOthersAreSet) {
  // LEFT has no output and lies before RIGHT, the same shape as the layout case that lists monitor
  // 0 as covered without being drawn.
  desktop_->set_monitors(
      {{"xrandr:LEFT", 0, 0, 640, 800, {}}, {"xrandr:RIGHT", 640, 0, 640, 800, {"HDMI-1"}}});
  auto xfce = wallpaper(address_);
  const auto set =
      xfce.apply_monitor_wallpapers({{"xrandr:LEFT", picture("red.png"), 0, 0, 640, 800},
                                     {"xrandr:RIGHT", picture("blue.png"), 640, 0, 640, 800}});
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().message,
            "failed to set wallpaper for monitor xrandr:LEFT rect=(0, 0, 640x800)");
  EXPECT_EQ(set.error().fault, DesktopFault::NotDrawnByDesktop);
  // A single line means RIGHT did not fail along with LEFT.
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_TRUE(log_[0].starts_with("failed to set wallpaper for monitor xrandr:LEFT")) << log_[0];
  const std::string shown = property(std::string(kRight) + "workspace0/last-image");
  // With one drawn monitor the file named holds the picture's own bytes, not a newly encoded
  // image.
  EXPECT_EQ(testing::read_file(shown), testing::read_file(picture("blue.png")));
  EXPECT_EQ(property(std::string(kRight) + "workspace0/image-style"), "5");
}

TEST_F(XfceWallpaperTest, NoDaemonFailsTheCallAndLogsEveryMonitor) {
  // Taken before wallpaper() moves the owner away; it stays usable while xfce lives.
  auto* root = desktop_.get();
  auto xfce = wallpaper("unix:path=" + (home_.path() / "no-bus").string());
  const auto applied =
      xfce.apply_monitor_wallpapers({{"xrandr:LEFT", picture("red.png"), 0, 0, 640, 800},
                                     {"xrandr:RIGHT", picture("blue.png"), 640, 0, 640, 800}});
  ASSERT_FALSE(applied);
  // The returned error names the first monitor only, while the log below has a line for both.
  EXPECT_EQ(applied.error().message,
            "failed to set wallpaper for monitor xrandr:LEFT rect=(0, 0, 640x800)");
  ASSERT_TRUE(applied.error().cause);
  EXPECT_TRUE(applied.error().cause->starts_with("no session bus: ")) << *applied.error().cause;
  // The root window under XFCE's desktop has them all the same.
  EXPECT_EQ(root->shown().at("xrandr:LEFT"), picture("red.png"));
  EXPECT_EQ(root->shown().at("xrandr:RIGHT"), picture("blue.png"));
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_TRUE(
      log_[0].starts_with("failed to set wallpaper for monitor xrandr:LEFT rect=(0, 0, 640x800): "))
      << log_[0];
  EXPECT_TRUE(log_[1].starts_with(
      "failed to set wallpaper for monitor xrandr:RIGHT rect=(640, 0, 640x800): "))
      << log_[1];
  // Without a bus not even the folder for pictures is created.
  EXPECT_FALSE(fs::exists(state_.path() / "desktop"));
}

TEST_F(XfceWallpaperTest, OnlyPlainOutputNamesBecomePropertyNames) {
  const std::pair<const char*, bool> names[] = {
      {"HDMI-1", true}, {"DP_2.1", true}, {"eDP1", true},  {"", false},
      {"a/b", false},   {"a b", false},   {"..x*", false}, {"monitor\n", false},
  };
  for (const auto& [name, plain] : names) EXPECT_EQ(plain_output_name(name), plain) << name;

  // An empty list and nullopt differ: the first is a monitor without outputs, the second one with
  // a refused name. One bad name refuses the whole monitor, even beside a good DP-1.
  const struct {
    std::vector<std::string> outputs;
    std::optional<std::vector<std::string>> folders;
  } monitors[] = {
      {{"DP-1"}, std::vector<std::string>{"/backdrop/screen0/monitorDP-1/"}},
      {{"DP-1", "DP-2"},
       std::vector<std::string>{"/backdrop/screen0/monitorDP-1/",
                                "/backdrop/screen0/monitorDP-2/"}},
      {{}, std::vector<std::string>{}},
      {{"DP-1", "BAD/workspace9"}, std::nullopt},
  };
  for (const auto& m : monitors) {
    const auto folders = xfce_monitor_folders({"xrandr:M", 0, 0, 10, 10, m.outputs});
    EXPECT_EQ(folders.has_value(), m.folders.has_value()) << ::testing::PrintToString(m.outputs);
    if (folders && m.folders) {
      EXPECT_EQ(*folders, *m.folders);
    }
  }

  // The slash in RIGHT's output name would add a level to the property path, so nothing may be
  // written for it.
  desktop_->set_monitors({{"xrandr:LEFT", 0, 0, 640, 800, {"DP-1"}},
                          {"xrandr:RIGHT", 640, 0, 640, 800, {"BAD/workspace9"}}});
  // Listed before the call, so that defaults already there are not taken for properties it wrote.
  const auto before = vendor_defaults();
  auto xfce = wallpaper(address_);
  const auto set = xfce.set_wallpaper_all_monitors(picture("red.png"));
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().message,
            "failed to set wallpaper for monitor xrandr:RIGHT rect=(640, 0, 640x800)");
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_TRUE(log_[0].starts_with("failed to set wallpaper for monitor xrandr:RIGHT")) << log_[0];
  const auto listed = query({"-l"});
  // An empty listing would let the loop below pass without checking anything.
  ASSERT_FALSE(listed.empty());
  for (const auto& line : listed)
    EXPECT_TRUE(line.starts_with(kLeft) || before.contains(line)) << line;
}

TEST_F(XfceWallpaperTest, AMonitorWithoutAnOutputIsLeftToTheRootWindow) {
  auto* root = desktop_.get();
  // The drawn LEFT ends at x = 640, where RIGHT begins, so XFCE's window does not cover RIGHT.
  // That makes this a success, unlike the test where the monitor without an output lies under the
  // window.
  desktop_->set_monitors(
      {{"xrandr:LEFT", 0, 0, 640, 800, {"DP-1"}}, {"xrandr:RIGHT", 640, 0, 640, 800, {}}});
  const auto before = vendor_defaults();
  auto xfce = wallpaper(address_);
  ASSERT_TRUE(xfce.set_wallpaper_all_monitors(picture("blue.png")));
  EXPECT_TRUE(log_.empty()) << log_.front();
  EXPECT_EQ(root->shown().at("xrandr:RIGHT"), picture("blue.png"));
  for (const auto& line : query({"-l"})) {
    EXPECT_TRUE(line.starts_with(kLeft) || before.contains(line)) << line;
  }
}

}  // namespace
}  // namespace tovanel
