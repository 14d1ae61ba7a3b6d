/*
 * Checks that parallel_rows splits a row range into non-empty blocks that together cover each row
 * exactly once, in no more blocks than the threads asked for, and that row_threads keeps a job
 * below kMinRowsPerThread on one thread.
 */
#include "common/parallel_rows.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace tovanel {
namespace {

TEST(ParallelRows, VisitsEveryRowExactlyOnceInWholeBlocks) {
  const struct {
    std::size_t rows, threads;
  } cases[] = {{0, 4}, {1, 4}, {7, 3}, {64, 1}, {1000, 7}, {1001, 2}, {5, 16}};
  for (const auto& c : cases) {
    std::vector<std::atomic<int>> seen(c.rows);
    std::atomic<int> blocks = 0;
    parallel_rows(
        c.rows,
        [&](std::size_t begin, std::size_t end) {
          // With zero rows this also means the callback must not run, since any block would be
          // empty.
          EXPECT_LT(begin, end);
          ++blocks;
          for (std::size_t row = begin; row < end; ++row) ++seen[row];
        },
        c.threads);
    for (std::size_t row = 0; row < c.rows; ++row) EXPECT_EQ(seen[row], 1) << c.rows << "/" << row;
    EXPECT_LE(blocks, static_cast<int>(c.threads)) << c.rows;
  }
}

TEST(ParallelRows, SmallJobsStayOnTheCallingThread) {
  EXPECT_EQ(row_threads(kMinRowsPerThread - 1), 1u);
  EXPECT_GE(row_threads(kMinRowsPerThread * 64), 1u);
}

}  // namespace
}  // namespace tovanel
