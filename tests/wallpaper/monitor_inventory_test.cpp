// The monitor inventory over a desktop and a shell kept in memory.
#include "wallpaper/monitor_inventory.hpp"

#include <gtest/gtest.h>

#include "fakes/test_app.hpp"

namespace tovanel {
namespace {

using testing::TestApp;

// One row of the inventory table: what the fake desktop and the fake shell report, and the
// summaries or the error text that load_monitor_inventory must give back for it.
struct InventoryCase {
  const char* name;
  std::vector<NativeMonitor> desktop;
  // The rows that set this also leave desktop empty, so any monitor they expect comes from the
  // shell.
  bool desktop_fails = false;
  std::vector<MonitorInfo> shell;
  // With nullopt the shell names no primary, and the expected summary is then not primary even
  // when it sits at 0,0.
  std::optional<MonitorInfo> shell_primary;
  const char* shell_failure = nullptr;  // the failing shell operation
  // path, display name, logical, native, left, top, width, height, orientation, primary
  std::vector<MonitorSummary> expected;
  // Empty means the load must succeed. The test loop picks its branch by this field, so an error
  // row needs the full text here.
  std::string error;
};

// Expected rows are in sorted order, by left where the tops agree and by top where the lefts
// agree. The logical index counts from 1 after sorting, while the native index is the place in the
// source's own list, from 0: xrandr:C is listed first but lies furthest right, so it gets logical
// 3 and native 0.
TEST(MonitorInventory, SortedNumberedAndFromTheShellWhenTheDesktopHasNone) {
  // The trailing 2.0 does not change the geometry: the expected summary still says 2560 by 1440.
  const MonitorInfo wide{"DELL U2720Q", 0, 0, 2560, 1440, 2.0};
  // A nameless monitor, listed ahead of the wide one. It sorts second and gets logical index 2,
  // yet its made-up name is "Monitor 1", so on the shell's path that number does not follow the
  // logical index as it does on the desktop's.
  const MonitorInfo side{"", 2560, 0, 1080, 1920, 1.0};
  const InventoryCase cases[] = {
      {"three in a row",
       {{"xrandr:C", 1920, 0, 1920, 1080},
        {"xrandr:A", -1920, 0, 1920, 1080},
        {"xrandr:B", 0, 0, 1920, 1080}},
       false,
       {},
       std::nullopt,
       nullptr,
       {{"xrandr:A", "Monitor 1", 1, 1, -1920, 0, 1920, 1080, "landscape", false},
        {"xrandr:B", "Monitor 2", 2, 2, 0, 0, 1920, 1080, "landscape", true},
        {"xrandr:C", "Monitor 3", 3, 0, 1920, 0, 1920, 1080, "landscape", false}},
       ""},
      {"stacked: the upper one first",
       {{"xrandr:low", 0, 0, 1920, 1920}, {"xrandr:high", 0, -1080, 1080, 1920}},
       false,
       {},
       std::nullopt,
       nullptr,
       {{"xrandr:high", "Monitor 1", 1, 1, 0, -1080, 1080, 1920, "portrait", false},
        {"xrandr:low", "Monitor 2", 2, 0, 0, 0, 1920, 1920, "square", true}},
       ""},
      {"ties keep the desktop's order",
       {{"xrandr:second", 0, 0, 800, 600}, {"xrandr:first", 0, 0, 1024, 768}},
       false,
       {},
       std::nullopt,
       nullptr,
       {{"xrandr:second", "Monitor 1", 1, 0, 0, 0, 800, 600, "landscape", true},
        {"xrandr:first", "Monitor 2", 2, 1, 0, 0, 1024, 768, "landscape", true}},
       ""},
      {"nothing at the origin: no primary",
       {{"xrandr:A", 100, 50, 1920, 1080}},
       false,
       {},
       std::nullopt,
       nullptr,
       {{"xrandr:A", "Monitor 1", 1, 0, 100, 50, 1920, 1080, "landscape", false}},
       ""},
      {"the compositor names the primary: not the one at the origin",
       {{"wayland:DP-1", 0, 0, 1920, 1080, {"DP-1"}, false},
        {"wayland:DP-2", 1920, 0, 1280, 1024, {"DP-2"}, true}},
       false,
       {},
       std::nullopt,
       nullptr,
       {{"wayland:DP-1", "Monitor 1", 1, 0, 0, 0, 1920, 1080, "landscape", false},
        {"wayland:DP-2", "Monitor 2", 2, 1, 1920, 0, 1280, 1024, "landscape", true}},
       ""},
      {"the desktop fails: the shell's names and built paths",
       {},
       true,
       {side, wide},
       wide,
       nullptr,
       {{"monitor:0:0:2560:1440", "DELL U2720Q", 1, 1, 0, 0, 2560, 1440, "landscape", true},
        {"monitor:2560:0:1080:1920", "Monitor 1", 2, 0, 2560, 0, 1080, 1920, "portrait", false}},
       ""},
      {"the desktop lists none: the shell, without a primary",
       {},
       false,
       {wide},
       std::nullopt,
       nullptr,
       {{"monitor:0:0:2560:1440", "DELL U2720Q", 1, 0, 0, 0, 2560, 1440, "landscape", false}},
       ""},
      {"nobody lists a monitor: empty, no error", {}, false, {}, std::nullopt, nullptr, {}, ""},
      {"the shell's list fails",
       {},
       true,
       {wide},
       wide,
       "monitors",
       {},
       R"({"code":"WALLPAPER_MONITOR_LOAD_FAILED"})"},
      {"the shell's primary fails",
       {},
       true,
       {wide},
       wide,
       "primary_monitor",
       {},
       R"({"code":"WALLPAPER_MONITOR_LOAD_FAILED"})"},
  };
  for (const auto& c : cases) {
    // A fresh app for each row keeps one row's monitors and failures from reaching the next.
    TestApp app;
    app.desktop.set_monitors(c.desktop);
    if (c.desktop_fails) app.desktop.fail_listing(DesktopError{"failed to count monitors", {}});
    app.shell.set_monitors(c.shell, c.shell_primary);
    if (c.shell_failure) app.shell.fail(c.shell_failure, "GDK has no display");
    const auto inventory = load_monitor_inventory(app.context);
    if (c.error.empty()) {
      // ASSERT leaves the whole test on failure, which keeps the next line from dereferencing an
      // inventory that holds an error.
      ASSERT_TRUE(inventory) << c.name << ": " << inventory.error();
      EXPECT_EQ(*inventory, c.expected) << c.name;
    } else {
      ASSERT_FALSE(inventory) << c.name;
      // The fakes' own messages, such as "GDK has no display", do not appear in the expected text,
      // which carries the code alone.
      EXPECT_EQ(text(inventory.error()), c.error) << c.name;
    }
  }
}

// Runs one app through both outcomes of the command, so the second call must read the monitors
// again and not repeat the first reply.
TEST(MonitorInventory, TheCommandRepliesWithTheListOrTheCode) {
  TestApp app;
  app.desktop.set_monitors({{"xrandr:A", 0, 0, 1920, 1080}});
  // The reply is compared as a string, so the order of the keys and the lack of spaces count too.
  // The adjacent raw strings join into one.
  EXPECT_EQ(load_monitor_summaries(app.context)->text,
            R"([{"devicePath":"xrandr:A","displayName":"Monitor 1","logicalIndex":1,)"
            R"("nativeIndex":0,"left":0,"top":0,"width":1920,"height":1080,)"
            R"("orientation":"landscape","isPrimary":true}])");
  // An empty desktop list sends the load on to the shell, whose failure then becomes the command's
  // error.
  app.desktop.set_monitors({});
  app.shell.fail("monitors", "no display");
  EXPECT_EQ(text(load_monitor_summaries(app.context).error()),
            R"({"code":"WALLPAPER_MONITOR_LOAD_FAILED"})");
}

}  // namespace
}  // namespace tovanel
