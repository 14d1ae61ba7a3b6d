/*
 * Checks that InOrder hands indices to its callback in ascending order, however the done calls
 * arrive. One test replays fixed sequences and compares the released list after each step. The
 * other reports indices from four threads and reads the list only after they have joined.
 */
#include "common/in_order.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tovanel {
namespace {

TEST(InOrder, ReleasesEachIndexOnceEveryOneBeforeItIsDone) {
  struct Case {
    std::vector<std::size_t> done;
    std::vector<std::vector<std::size_t>> released_after_each;
  };
  // In the last case 5 lies beyond the 3 indices and releases nothing, while done(1) fills the gap
  // before 2, so both come out in that one call.
  const std::vector<Case> cases = {
      {{0, 1, 2}, {{0}, {0, 1}, {0, 1, 2}}},
      {{2, 1, 0}, {{}, {}, {0, 1, 2}}},
      {{1, 0, 0, 2}, {{}, {0, 1}, {0, 1}, {0, 1, 2}}},
      {{0, 2, 5, 1}, {{0}, {0}, {0}, {0, 1, 2}}},
  };
  for (const auto& c : cases) {
    std::vector<std::size_t> released;
    InOrder order(3, [&](std::size_t i) { released.push_back(i); });
    for (std::size_t step = 0; step < c.done.size(); ++step) {
      order.done(c.done[step]);
      EXPECT_EQ(released, c.released_after_each[step]) << "step " << step;
    }
  }
}

TEST(InOrder, ReleasesOneAtATimeFromWhicheverThreadClosesTheGap) {
  constexpr std::size_t kCount = 200;
  std::vector<std::size_t> released;
  // The callback appends to a plain vector with no lock, so this test relies on InOrder never
  // running it on two threads at once.
  InOrder order(kCount, [&](std::size_t i) { released.push_back(i); });
  std::vector<std::jthread> threads;
  for (std::size_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = kCount; i-- > 0;) {
        if (i % 4 == t) order.done(i);
      }
    });
  }
  // Destroying the jthreads joins them, so everything below sees the finished list.
  threads.clear();
  ASSERT_EQ(released.size(), kCount);
  for (std::size_t i = 0; i < kCount; ++i) EXPECT_EQ(released[i], i);
  EXPECT_EQ(order.released(), kCount);
}

}  // namespace
}  // namespace tovanel
