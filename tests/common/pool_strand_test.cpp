/*
 * Checks that a strand runs its jobs singly and in posting order on a shared pool's threads.
 * Leaving a strand's scope waits for its jobs, so the first test can read its results right after
 * the block. A blocked job holds back those behind it on its own strand, but neither another
 * strand nor the pool.
 */
#include "common/pool_strand.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace tovanel {
namespace {

TEST(PoolStrand, RunsItsJobsOneAtATimeInOrderAndWaitsForThemAtTheEnd) {
  WorkerPool pool;
  std::mutex mutex;
  std::vector<int> ran;
  std::atomic<int> running = 0;
  std::atomic<int> most = 0;
  {
    PoolStrand strand(pool);
    for (int i = 0; i < 40; ++i) {
      strand.post([&, i] {
        // Two overlapping jobs would raise the count to 2, and the peak would keep it.
        most = std::max(most.load(), ++running);
        {
          std::lock_guard<std::mutex> lock(mutex);
          ran.push_back(i);
        }
        --running;
        // One that throws does not stop the ones behind it.
        if (i == 7) throw std::runtime_error("job failed");
      });
    }
  }
  std::vector<int> expected(40);
  for (int i = 0; i < 40; ++i) expected[i] = i;
  EXPECT_EQ(ran, expected);
  EXPECT_EQ(most, 1);
}

TEST(PoolStrand, AJobThatWaitsHoldsUpOnlyItsOwnStrand) {
  WorkerPool pool;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> other_ran;
  std::atomic<bool> behind_ran = false;
  PoolStrand held(pool);
  PoolStrand free(pool);
  held.post([released] { released.wait(); });
  held.post([&] { behind_ran = true; });
  free.post([&] { other_ran.set_value(); });
  auto pooled = pool.submit([] { return 1; });
  EXPECT_EQ(pooled.join().value_or(0), 1);
  other_ran.get_future().wait();
  EXPECT_FALSE(behind_ran);
  // This must precede the end of the scope, where the held strand waits for its jobs.
  release.set_value();
}

}  // namespace
}  // namespace tovanel
