// Which monitor each assignment goes to, and what a failed apply leaves behind,
// over a desktop kept in memory.
#include "platform/desktop/monitor_assignment.hpp"

#include <gtest/gtest.h>

#include <map>

#include "fakes/recording_desktop.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::RecordingDesktop;

// Checks, on a desktop that records its calls, how wallpaper assignments are paired with two
// monitors side by side, and what is applied or reported when the pairing, a file or the desktop
// fails. A table drives the first test: each row is applied to a fresh desktop and folder, then
// the calls, the pictures shown and the error text are compared. The other tests cover failures
// that come from the desktop itself and the choice of the main monitor.
const NativeMonitor kLeft{R"(\\?\DISPLAY#"A")", 0, 0, 1920, 1080};
const NativeMonitor kRight{"xrandr:B", 1920, 0, 1280, 1024};

// Holds a bare file name because the table is built before any temporary folder exists; the loop
// joins the two for each case.
struct AssignmentSpec {
  std::string device_path;
  std::string image;  // a file name in the test folder
  std::int32_t left, top;
  std::uint32_t width, height;
};

struct MatchCase {
  const char* name;
  std::vector<AssignmentSpec> assignments;
  std::vector<std::string> missing_files;
  // The desktop's calls after "apply"; the pictures it shows afterwards.
  std::vector<std::string> calls;
  std::map<std::string, std::string> shown;
  std::string error;  // empty: success
};

TEST(MonitorMatching, EachAssignmentFindsItsMonitorOrStopsTheApply) {
  // The error quotes device paths with backslashes and quotes escaped, so the two leading
  // backslashes of the left path appear as four here.
  const std::string mismatch =
      R"(failed to match monitor assignment id=monitor:1923:0:1280:1024 rect=(1923, 0, 1280x1024) )"
      R"(to native monitor inventory: [NativeMonitor { device_path: "\\\\?\\DISPLAY#\"A\"", )"
      R"(left: 0, top: 0, width: 1920, height: 1080 }, NativeMonitor { device_path: "xrandr:B", )"
      R"(left: 1920, top: 0, width: 1280, height: 1024 }])";
  // Rows with a 1x1 rectangle can match by device path alone, since no monitor has that size. At
  // 1922 the right monitor, which starts at 1920, still matches; at 1923 it does not. A mismatch
  // stops the later assignments yet still publishes the earlier ones, while a missing file or an
  // empty list leaves no call after the first.
  const MatchCase cases[] = {
      {"the device path decides first",
       {{"xrandr:B", "a.png", 0, 0, 1920, 1080}},
       {},
       {"set xrandr:B a.png", "publish"},
       {{"xrandr:B", "a.png"}},
       ""},
      {"paths differ in case: the rectangle decides",
       {{"XRANDR:b", "a.png", 0, 0, 1920, 1080}},
       {},
       {std::string("set ") + kLeft.device_path + " a.png", "publish"},
       {{kLeft.device_path, "a.png"}},
       ""},
      {"2 pixels off still matches by size",
       {{"monitor:1922:2:1280:1024", "a.png", 1922, 2, 1280, 1024}},
       {},
       {"set xrandr:B a.png", "publish"},
       {{"xrandr:B", "a.png"}},
       ""},
      {"3 pixels off does not, and the text lists every monitor",
       {{"monitor:1923:0:1280:1024", "a.png", 1923, 0, 1280, 1024}},
       {},
       {"publish"},
       {},
       mismatch},
      {"a later assignment for the same monitor wins",
       {{"xrandr:B", "a.png", 0, 0, 1, 1}, {"xrandr:B", "b.png", 0, 0, 1, 1}},
       {},
       {"set xrandr:B a.png", "set xrandr:B b.png", "publish"},
       {{"xrandr:B", "b.png"}},
       ""},
      {"the monitors before a mismatch keep their picture",
       {{"xrandr:B", "a.png", 0, 0, 1, 1},
        {"monitor:1923:0:1280:1024", "b.png", 1923, 0, 1280, 1024},
        {"xrandr:B", "c.png", 0, 0, 1, 1}},
       {},
       {"set xrandr:B a.png", "publish"},
       {{"xrandr:B", "a.png"}},
       mismatch},
      {"a missing third file applies nothing",
       {{"xrandr:B", "a.png", 0, 0, 1, 1},
        {"xrandr:B", "b.png", 0, 0, 1, 1},
        {"xrandr:B", "gone.png", 0, 0, 1, 1}},
       {"gone.png"},
       {},
       {},
       "monitor wallpaper file does not exist: <folder>/gone.png"},
      {"no assignment at all", {}, {}, {}, {}, "no monitor wallpaper assignments were provided"},
  };
  for (const auto& c : cases) {
    testing::TempDir folder;
    for (const char* file : {"a.png", "b.png", "c.png"}) {
      testing::write_file(folder.path() / file, "picture");
    }
    RecordingDesktop desktop;
    desktop.set_monitors({kLeft, kRight});
    std::vector<MonitorWallpaperAssignment> assignments;
    for (const auto& a : c.assignments) {
      assignments.push_back(
          {a.device_path, folder.path() / a.image, a.left, a.top, a.width, a.height});
    }
    const auto applied = desktop.apply_monitor_wallpapers(assignments);

    const std::string prefix = folder.path().string() + "/";
    std::vector<std::string> calls;
    for (auto call : desktop.calls()) {
      // Strips every occurrence of the folder, whose name is not known to the table, so the calls
      // compare as plain file names.
      for (auto at = call.find(prefix); at != std::string::npos; at = call.find(prefix)) {
        call.erase(at, prefix.size());
      }
      calls.push_back(call);
    }
    // The apply call itself is recorded even when it is refused before touching a monitor.
    std::vector<std::string> expected_calls = {"apply"};
    expected_calls.insert(expected_calls.end(), c.calls.begin(), c.calls.end());
    EXPECT_EQ(calls, expected_calls) << c.name;
    std::map<std::string, std::string> shown;
    for (const auto& [device, image] : desktop.shown()) shown[device] = image.filename().string();
    EXPECT_EQ(shown, c.shown) << c.name;
    if (c.error.empty()) {
      EXPECT_TRUE(applied) << c.name << ": " << applied.error().message;
    } else {
      // Reading the error needs a failed result, so a wrong success must end the test here.
      ASSERT_FALSE(applied) << c.name;
      std::string error = c.error;
      if (const auto at = error.find("<folder>"); at != std::string::npos) {
        error.replace(at, 8, folder.path().string());
      }
      EXPECT_EQ(applied.error().message, error) << c.name;
    }
  }
}

TEST(MonitorMatching, TheDesktopsOwnFailuresComeBackAsTheyAre) {
  testing::TempDir folder;
  testing::write_file(folder.path() / "a.png", "picture");
  const std::vector<MonitorWallpaperAssignment> one = {
      {"xrandr:B", folder.path() / "a.png", 0, 0, 1, 1}};

  RecordingDesktop unreachable;
  unreachable.fail_connection(DesktopError{std::string(kNoDesktopConnection), "no display"});
  EXPECT_EQ(unreachable.apply_monitor_wallpapers(one).error(),
            (DesktopError{"cannot reach the desktop's display server", "no display"}));

  // No monitors are set on this one, which is an error of its own rather than a mismatch.
  RecordingDesktop empty;
  EXPECT_EQ(empty.apply_monitor_wallpapers(one).error().message,
            "the desktop reported no attached monitors");

  RecordingDesktop refusing;
  refusing.set_monitors({kLeft, kRight});
  refusing.fail_monitor("xrandr:B", "cannot decode");
  const auto refused = refusing.apply_monitor_wallpapers(one);
  ASSERT_FALSE(refused);
  // The assignment said 0, 0, 1x1, but the error carries the matched monitor's real rectangle.
  EXPECT_EQ(
      refused.error(),
      (DesktopError{"failed to set wallpaper for monitor xrandr:B rect=(1920, 0, 1280x1024)",
                    "cannot decode", DesktopFault::Unknown, "xrandr:B (1920, 0, 1280x1024)"}));
  // A refused monitor still ends in a publish.
  EXPECT_EQ(refusing.calls().back(), "publish");
}

TEST(MonitorMatching, TheMainMonitorIsTheOneAtTheOriginElseTheFirst) {
  // The right monitor is listed first, so this passes only if the origin outranks list order.
  EXPECT_EQ(main_native_monitor({kRight, kLeft}), kLeft);
  const NativeMonitor below{"xrandr:C", 0, 1080, 1920, 1080};
  // Neither monitor is at the origin, one being off in x and the other in y, so the first listed
  // is taken.
  EXPECT_EQ(main_native_monitor({kRight, below}), kRight);
  EXPECT_EQ(main_native_monitor({}), std::nullopt);
}

}  // namespace
}  // namespace tovanel
