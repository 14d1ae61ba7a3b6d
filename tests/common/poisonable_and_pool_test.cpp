/*
 * Exercises a lock that remembers a holder's failure, and a thread pool whose jobs hand their
 * value or a described error to a join handle. An exception inside a job never reaches the joining
 * thread as an exception: it unwinds the job's own stack, releasing what the job held, and comes
 * back as an error value. Where a test needs a job to be still running or still waiting, it parks
 * one on a promise's shared future. The order of events then decides the outcome, and the promise
 * is set once the check is done.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/poisonable.hpp"
#include "common/result.hpp"
#include "common/worker_pool.hpp"
#include "support/wait_until.hpp"

namespace tovanel {
namespace {

using namespace std::chrono_literals;

TEST(Poisonable, ThrowingHolderLeavesTheLockFailed) {
  Poisonable<int> value(1);
  try {
    auto guard = value.lock();
    ASSERT_TRUE(guard);
    **guard = 2;
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  // Unwinding destroyed the guard before the catch clause was entered, so the failure is already
  // on record here. From now on both ways of locking report it instead of handing out the 2
  // written by the failed holder.
  EXPECT_TRUE(value.is_poisoned());
  EXPECT_EQ(value.lock().error(), LockFailure::Poisoned);
  EXPECT_EQ(value.try_lock().error(), LockFailure::Poisoned);
}

TEST(Poisonable, NormalReleaseAndTryLockWhileHeld) {
  Poisonable<int> value(1);
  {
    auto guard = value.lock();
    ASSERT_TRUE(guard);
    **guard = 5;
    // A second thread makes the attempt, so the holder does not contend with itself. Joining
    // inside the block keeps the guard held for the whole attempt.
    std::thread other([&] { EXPECT_EQ(value.try_lock().error(), LockFailure::WouldBlock); });
    other.join();
  }
  auto again = value.lock();
  ASSERT_TRUE(again);
  EXPECT_EQ(**again, 5);
}

// One exception is in flight both when this guard is taken and when it is released. A guard that
// only asked at release whether an exception is in flight would poison the lock for a failure it
// had no part in.
TEST(Poisonable, GuardTakenDuringUnwindingIsNotBlamed) {
  Poisonable<int> value;
  struct Cleanup {
    Poisonable<int>& value;
    ~Cleanup() { auto guard = value.lock(); }
  };
  try {
    Cleanup cleanup{value};
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(value.is_poisoned());
}

TEST(WorkerPool, JobValueAndThrowingJob) {
  WorkerPool pool;
  EXPECT_EQ(pool.submit([] { return 41 + 1; }).join().value(), 42);
  auto failed = pool.submit([]() -> int { throw std::runtime_error("boom"); }).join();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().description, "task failed: boom");
  // An int has no what() to quote, hence the fixed description.
  auto odd = pool.submit([] { throw 7; }).join();
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().description, "task failed with an unknown exception");
}

// The shell's pools are told apart from the program's by their threads' names.
TEST(WorkerPool, ItsThreadsCarryItsName) {
  const auto name_of_a_job = [](WorkerPool& pool) {
    return pool
        .submit([] {
          // Linux thread names take at most 16 bytes, the ending null included.
          char name[16] = {};
          pthread_getname_np(pthread_self(), name, sizeof name);
          return std::string(name);
        })
        .join();
  };
  WorkerPool plain(2);
  WorkerPool named(2, WorkerPool::kIdleTimeout, "file-opener");
  EXPECT_EQ(name_of_a_job(plain).value(), "worker");
  EXPECT_EQ(name_of_a_job(named).value(), "file-opener");
}

// The guard is released by the exception before the pool turns it into an error, so the lock is
// already poisoned once join() returns.
TEST(WorkerPool, ThrowingJobPoisonsTheLockItHeld) {
  WorkerPool pool;
  Poisonable<int> state;
  auto joined = pool.submit([&] {
                      auto guard = state.lock();
                      throw std::runtime_error("worker died");
                    })
                    .join();
  EXPECT_FALSE(joined);
  EXPECT_TRUE(state.is_poisoned());
}

// The sixteen jobs block until the release, which comes only after the quick job is joined. A pool
// that stopped at sixteen threads would hang here; the limit of 512 leaves room for a seventeenth.
TEST(WorkerPool, LongJobsDoNotStarveShortOnes) {
  WorkerPool pool(512, 1s);
  std::promise<void> release;
  auto released = release.get_future().share();
  std::vector<JoinHandle<std::monostate>> long_jobs;
  for (int i = 0; i < 16; ++i) long_jobs.push_back(pool.submit([released] { released.wait(); }));
  auto quick = pool.submit([] { return 1; });
  EXPECT_EQ(quick.join().value(), 1);
  release.set_value();
  for (auto& job : long_jobs) EXPECT_TRUE(job.join());
}

TEST(WorkerPool, CancelBeforeStartGivesJoinError) {
  // With a single thread, the blocker keeps the second job in the queue, so the cancel cannot come
  // too late.
  WorkerPool pool(1, 1s);
  std::promise<void> release;
  auto blocker = pool.submit([f = release.get_future().share()] { f.wait(); });
  std::atomic<bool> ran{false};
  auto queued = pool.submit([&] { ran = true; });
  EXPECT_TRUE(queued.cancel());
  release.set_value();
  EXPECT_TRUE(blocker.join());
  auto outcome = queued.join();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().description, "task was cancelled");
  EXPECT_FALSE(ran);
}

TEST(WorkerPool, AClosedPoolCancelsWhatWaitsAndWhatComesAndLetsARunningJobEnd) {
  WorkerPool pool(1, 1s);
  std::promise<void> release;
  std::promise<void> started;
  auto running = pool.submit([f = release.get_future().share(), &started] {
    started.set_value();
    f.wait();
    return 7;
  });
  // Without this wait, close() might find the first job still queued and cancel it too.
  started.get_future().wait();
  std::atomic<int> ran{0};
  auto waiting = pool.submit([&] { ++ran; });
  pool.close();
  auto late = pool.submit([&] { ++ran; });
  for (auto* handle : {&waiting, &late}) {
    const auto outcome = handle->join();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().description, "task was cancelled");
  }
  release.set_value();
  EXPECT_EQ(running.join().value(), 7);
  EXPECT_EQ(ran, 0);
}

TEST(WorkerPool, CompletionCallbackGetsTheOutcome) {
  WorkerPool pool;
  std::promise<std::string> seen;
  pool.submit([]() -> int { throw std::runtime_error("late"); })
      .on_complete([&](Result<int, JoinError> outcome) {
        seen.set_value(outcome ? "value" : outcome.error().description);
      });
  EXPECT_EQ(seen.get_future().get(), "task failed: late");
}

TEST(WorkerPool, ATimedJoinGivesUpOnARunningJobWhichStillEnds) {
  WorkerPool pool;
  std::promise<void> release;
  std::promise<int> ended;
  auto job = pool.submit([f = release.get_future().share(), &ended] {
    f.wait();
    ended.set_value(5);
    return 5;
  });
  // The outer optional is empty when time runs out; a job's own failure would be in the inner
  // result. That is why the quick job below is checked at both levels.
  EXPECT_FALSE(job.join_for(20ms).has_value());
  release.set_value();
  EXPECT_EQ(ended.get_future().get(), 5);
  const auto quick = pool.submit([] { return 6; }).join_for(60s);
  ASSERT_TRUE(quick && *quick);
  EXPECT_EQ(**quick, 6);
}

TEST(WorkerPool, IdleThreadsLeaveAndPoolStillServes) {
  WorkerPool pool(512, 20ms);
  EXPECT_TRUE(pool.submit([] {}).join());
  // Idle for 20 ms, a thread leaves; a loaded machine may take far longer.
  EXPECT_TRUE(testing::wait_until([&] { return pool.thread_count() == 0; }, 60s));
  // No thread is left at this point, so the pool has to start a new one.
  EXPECT_EQ(pool.submit([] { return 3; }).join().value(), 3);
}

}  // namespace
}  // namespace tovanel
