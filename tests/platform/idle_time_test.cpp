// The X server's idle time, on an Xvfb of the test's own.
#include "platform/idle_time.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support/child_process.hpp"
#include "support/virtual_display.hpp"

namespace tovanel {
namespace {

using namespace std::chrono_literals;

TEST(X11IdleTime, GrowsWhileIdleAndDropsWithInput) {
  testing::VirtualDisplay display;
  // The source keeps its connection: without a client left, Xvfb resets
  // itself, idle time included, and the reading would start over.
  auto idle = make_x11_idle_time(display.name());
  const auto first = idle->idle();
  ASSERT_TRUE(first);
  std::this_thread::sleep_for(1500ms);
  const auto later = idle->idle();
  ASSERT_TRUE(later);
  EXPECT_GE(*later - *first, 1000ms);

  for (const char* x : {"10", "200"}) {
    testing::ChildProcess move({"xdotool", "mousemove", x, "20"}, {{"DISPLAY", display.name()}});
    ASSERT_EQ(move.wait(20s), 0);
  }
  const auto after_input = idle->idle();
  ASSERT_TRUE(after_input);
  EXPECT_LT(*after_input, *later);
  EXPECT_LT(*after_input, 1000ms);
}

TEST(X11IdleTime, NoServerIsNoReading) {
  EXPECT_FALSE(make_x11_idle_time(std::nullopt)->idle());
  EXPECT_FALSE(make_x11_idle_time(":987654")->idle());
}

}  // namespace
}  // namespace tovanel
