// The monitor-change watches on real servers: XRandR's notices on Xorg's
// dummy driver, and GNOME's MonitorsChanged signal as its compositor's bus
// name sends it, on a session bus of the test's own. The Wayland outputs'
// watch runs against sway in the desktop tests.
#include "platform/desktop/monitor_change_watch.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/desktop/mutter_change_watch.hpp"
#include "platform/desktop/session_bus.hpp"
#include "support/child_process.hpp"
#include "support/dummy_display.hpp"
#include "support/private_bus.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

using namespace std::chrono_literals;

// Counts the notices; the test waits for the next one.
class Notices {
 public:
  MonitorsChanged callback() {
    return [this] {
      std::lock_guard lock(mutex_);
      ++count_;
      changed_.notify_all();
    };
  }
  // Whether more than `seen` notices came before the safety net.
  bool wait_past(int seen) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return count_ > seen; });
  }
  int count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

int xrandr(const std::string& display, std::vector<std::string> args) {
  args.insert(args.begin(), "xrandr");
  testing::ChildProcess child(std::move(args), {{"DISPLAY", display}});
  return child.wait(30s);
}

TEST(MonitorChangeWatch, XRandRTellsOfAnOutputCutOffAndOnAgainWhileTheWatchLives) {
  testing::DummyDisplay display(800, 600);
  if (display.failure()) GTEST_SKIP() << *display.failure();
  MapEnvironment env({{"DISPLAY", display.name()}});
  Notices notices;
  std::vector<std::string> said;
  auto watch = watch_monitor_changes(env, notices.callback(),
                                     [&](std::string_view line) { said.emplace_back(line); });
  ASSERT_NE(watch, nullptr) << (said.empty() ? "" : said.front());
  EXPECT_TRUE(said.empty());
  const std::vector<std::string> off = {"--output", "DUMMY1", "--off"};
  const std::vector<std::string> on = {"--output", "DUMMY1", "--mode", "800x600", "--pos", "800x0"};
  for (const auto& change : {off, on}) {
    const int before = notices.count();
    ASSERT_EQ(xrandr(display.name(), change), 0) << change.back();
    EXPECT_TRUE(notices.wait_past(before)) << "no notice of " << change.back();
  }
  // Gone, it tells nothing more.
  watch.reset();
  const int after = notices.count();
  ASSERT_EQ(xrandr(display.name(), off), 0);
  EXPECT_EQ(notices.count(), after);
}

TEST(MonitorChangeWatch, ASessionWithoutItsDisplayServerIsNotWatchedAndSaysWhy) {
  struct Case {
    std::map<std::string, std::string, std::less<>> env;
    const char* said;
  };
  for (const Case& c : {
           Case{{},
                "monitor changes are not watched: cannot reach the desktop's display server: no "
                "X display is set"},
           Case{{{"WAYLAND_DISPLAY", "/nonexistent/wayland-9"}},
                "monitor changes are not watched: cannot reach the desktop's display server: "
                "cannot connect to the Wayland display /nonexistent/wayland-9"},
       }) {
    MapEnvironment env(c.env);
    std::vector<std::string> said;
    auto watch = watch_monitor_changes(
        env, [] {}, [&](std::string_view line) { said.emplace_back(line); });
    EXPECT_EQ(watch, nullptr);
    EXPECT_EQ(said, std::vector<std::string>{c.said});
  }
}

TEST(MonitorChangeWatch, GnomesCompositorIsHeardOnlyWhenItsNameSendsMonitorsChanged) {
  testing::TempDir home;
  testing::PrivateBus bus(home.path());
  ASSERT_FALSE(bus.address().empty());
  Notices notices;
  auto watch = watch_mutter_monitors(bus.address(), notices.callback());
  ASSERT_TRUE(watch) << watch.error().message;

  auto sender = connect_session_bus(bus.address());
  ASSERT_TRUE(sender) << sender.error();
  const auto emit = [&](const char* member) {
    GError* error = nullptr;
    const bool sent =
        g_dbus_connection_emit_signal(sender->get(), nullptr, "/org/gnome/Mutter/DisplayConfig",
                                      "org.gnome.Mutter.DisplayConfig", member, nullptr, &error);
    EXPECT_TRUE(sent) << take_gerror(error);
    EXPECT_TRUE(g_dbus_connection_flush_sync(sender->get(), nullptr, nullptr));
  };
  // From a connection that is not the compositor's, or another signal: not
  // heard. The bus keeps one sender's messages in order, so the one heard is
  // the last.
  emit("MonitorsChanged");
  const auto owned = call_bus_method(
      sender->get(),
      {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName"},
      g_variant_new("(su)", "org.gnome.Mutter.DisplayConfig", 0u), G_VARIANT_TYPE("(u)"), 10000);
  ASSERT_TRUE(owned) << owned.error();
  emit("SomethingElse");
  emit("MonitorsChanged");
  ASSERT_TRUE(notices.wait_past(0));
  EXPECT_EQ(notices.count(), 1);
}

}  // namespace
}  // namespace tovanel
