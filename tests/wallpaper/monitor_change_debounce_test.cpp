// When a burst of monitor notices has settled, counted in the scheduler's
// steps: a string of steps, each '.' for a quiet one and a digit for that many
// notices before it, gives the steps after which the rotation acts.
#include "wallpaper/monitor_change_debounce.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovanel {
namespace {

TEST(MonitorChangeDebounce, ABurstIsActedOnOnceWhenItHasBeenQuietForTheSteps) {
  struct Case {
    const char* steps;
    std::vector<int> settled;  // 1-based steps
  };
  for (const Case& c : {
           Case{"..........", {}},
           // The change is seen after step 1, then three quiet steps.
           Case{"1.........", {4}},
           // Notices that keep coming hold the work back until they stop.
           Case{"1.1.1.....", {8}},
           Case{"3.........", {4}},
           Case{"1..1......", {7}},
           // Two bursts apart: each once.
           Case{"1.....1...", {4, 10}},
           // A change right after the work: again.
           Case{"1...1.....", {4, 8}},
       }) {
    MonitorChangeDebounce debounce(3);
    std::vector<int> settled;
    const std::string steps = c.steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (steps[i] != '.') {
        for (int n = 0; n < steps[i] - '0'; ++n) debounce.note_change();
      }
      if (debounce.settled_after_step()) settled.push_back(static_cast<int>(i) + 1);
    }
    EXPECT_EQ(settled, c.settled) << c.steps;
  }
}

}  // namespace
}  // namespace tovanel
