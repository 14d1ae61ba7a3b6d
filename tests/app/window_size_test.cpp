/*
 * Checks the main window's starting size against monitors of several resolutions and scales.
 */
#include "app/window_size.hpp"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

TEST(MainWindowSize, FollowsTheMonitorWithinBounds) {
  const struct {
    int width, height;
    double scale;
    LogicalSize expected;
  } cases[] = {
      {1920, 1080, 1.0, {1600, 950}}, {1920, 1080, 1.25, {1413, 777}},
      {1366, 768, 1.0, {1256, 691}},  {1280, 720, 1.0, {1177, 680}},
      {1280, 800, 0.5, {1177, 720}},  {800, 600, 1.0, {920, 680}},
  };
  for (const auto& c : cases) {
    MonitorInfo monitor{"m", 0, 0, c.width, c.height, c.scale};
    EXPECT_EQ(main_window_size(monitor), c.expected)
        << c.width << "x" << c.height << "@" << c.scale;
  }
}

}  // namespace
}  // namespace tovanel
