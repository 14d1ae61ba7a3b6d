// The X server's idle time, on an Xvfb of the test's own.
#include "platform/idle_time.hpp"

#include <gtest/gtest.h>

#include <chrono>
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

  // After input it counts from the input: no more than has passed since the
  // moves began, however long the machine took over them (the server and
  // this test read the same monotonic clock, in whole milliseconds).
  const auto before_input = std::chrono::steady_clock::now();
  for (const char* x : {"10", "200"}) {
    testing::ChildProcess move({"xdotool", "mousemove", x, "20"}, {{"DISPLAY", display.name()}});
    ASSERT_EQ(move.wait(20s), 0);
  }
  const auto after_input = idle->idle();
  ASSERT_TRUE(after_input);
  EXPECT_LE(*after_input, std::chrono::steady_clock::now() - before_input + 2ms);
}

TEST(X11IdleTime, NoServerIsNoReading) {
  EXPECT_FALSE(make_x11_idle_time(std::nullopt)->idle());
  EXPECT_FALSE(make_x11_idle_time(":987654")->idle());
}

}  // namespace
}  // namespace tovanel
