/*
 * Checks how BudgetedTasks feeds a worker pool within a width and a memory budget: the order of
 * starts, the blocking in start(), the lending of idle slots and the reporting of failures.
 * HeldTasks supplies tasks that announce their start and then block until released, so a test
 * decides when each slot comes free and needs no sleeps. Feeder runs the blocking start() loop
 * beside the test's own thread. Each index can be waited for once and released once, because
 * promises and futures stand behind both.
 */
#include "common/budgeted_tasks.hpp"

#include <sched.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tovanel {
namespace {

// Tasks that say when they start and end when told.
class HeldTasks {
 public:
  // The vectors get their final size here, because running tasks index into them without a lock.
  // The futures are taken up front, as a promise gives its future only once.
  explicit HeldTasks(std::size_t count) : releases_(count), started_(count) {
    for (auto& release : releases_) released_.push_back(release.get_future().share());
  }
  // The closure keeps a pointer to this object, which must therefore outlive the task. Running one
  // index twice would throw at the second set_value().
  std::function<void()> task(std::size_t i) {
    return [this, i] {
      {
        // The lock is dropped before the task blocks; held any longer, it would stop the other
        // tasks and order(). Recording before the announcement means that once wait_started(i)
        // returns, order() already contains i.
        std::lock_guard<std::mutex> lock(mutex_);
        order_.push_back(i);
      }
      started_[i].set_value();
      released_[i].wait();
    };
  }
  void wait_started(std::size_t i) { started_[i].get_future().wait(); }
  // This may come before the task reaches its wait: the shared future stays ready.
  void release(std::size_t i) { releases_[i].set_value(); }
  std::vector<std::size_t> order() {
    std::lock_guard<std::mutex> lock(mutex_);
    return order_;
  }

 private:
  std::vector<std::promise<void>> releases_;
  std::vector<std::shared_future<void>> released_;
  std::vector<std::promise<void>> started_;
  std::mutex mutex_;
  std::vector<std::size_t> order_;
};

// The caller's loop blocks in start(); it runs on a thread of its own here.
struct Feeder {
  std::thread thread;
  std::atomic<std::size_t> given = 0;
  // Destroying a joinable thread ends the program. The tests declare the feeder after the objects
  // its loop uses, so it is joined before they go.
  ~Feeder() {
    if (thread.joinable()) thread.join();
  }
};

TEST(BudgetedTasks, StartsInOrderNoMoreThanItsWidthAtOnce) {
  WorkerPool pool;
  HeldTasks held(5);
  BudgetedTasks tasks(pool, {.width = 2}, 5);
  Feeder feeder;
  feeder.thread = std::thread([&] {
    for (std::size_t i = 0; i < 5; ++i) {
      tasks.start(0, held.task(i), {});
      ++feeder.given;
    }
  });
  held.wait_started(0);
  // The count rises only after start() returns, so it may lag behind the tasks already running;
  // hence at most 2, not exactly 2.
  held.wait_started(1);
  // The third waits for a slot: the loop is still in its start().
  EXPECT_LE(feeder.given.load(), 2u);
  EXPECT_EQ(held.order(), (std::vector<std::size_t>{0, 1}));
  // Task 1 ends before task 0, which shows that any freed slot serves the next task in line.
  held.release(1);
  held.wait_started(2);
  held.release(0);
  held.wait_started(3);
  held.release(2);
  held.wait_started(4);
  held.release(3);
  held.release(4);
  feeder.thread.join();
  tasks.wait();
  EXPECT_EQ(held.order(), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

TEST(BudgetedTasks, ATaskWaitsUntilItsMemoryFitsAndOneLargerThanTheBudgetRunsAlone) {
  WorkerPool pool;
  HeldTasks held(4);
  BudgetedTasks tasks(pool, {.width = 4, .memory_bytes = 100}, 4);
  Feeder feeder;
  // 60 and 30 fit together; 50 more does not; 500 only runs alone.
  const std::size_t sizes[] = {60, 30, 50, 500};
  feeder.thread = std::thread([&] {
    for (std::size_t i = 0; i < 4; ++i) {
      tasks.start(sizes[i], held.task(i), {});
      ++feeder.given;
    }
  });
  held.wait_started(0);
  held.wait_started(1);
  EXPECT_LE(feeder.given.load(), 2u);
  EXPECT_EQ(held.order(), (std::vector<std::size_t>{0, 1}));
  // With 60 gone, 30 + 50 = 80 fits into 100. The width of 4 never limits here, only the memory
  // does.
  held.release(0);
  held.wait_started(2);
  EXPECT_LE(feeder.given.load(), 3u);
  held.release(1);
  // 50 still runs: 500 waits for it.
  EXPECT_EQ(held.order(), (std::vector<std::size_t>{0, 1, 2}));
  held.release(2);
  held.wait_started(3);
  held.release(3);
  feeder.thread.join();
}

// The loan is the smaller of what is asked and the width less the tasks announced: 8 wide with 3
// coming leaves 5 of the 7 asked. With 9 coming on a width of 4 the result is 0, not a wrapped
// negative.
TEST(BudgetedTasks, LendsOnlyTheSlotsNoTaskToComeNeeds) {
  WorkerPool pool;
  struct Case {
    std::size_t width;
    std::size_t coming;  // tasks announced, of which one starts
    std::size_t asked;
    std::size_t lent;
  };
  for (const Case c :
       {Case{8, 1, 7, 7}, Case{8, 3, 7, 5}, Case{8, 1, 2, 2}, Case{1, 1, 4, 0}, Case{4, 9, 4, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.width << " wide, " << c.coming << " coming");
    BudgetedTasks tasks(pool, {.width = c.width}, c.coming);
    std::promise<std::size_t> lent;
    std::promise<void> again;
    tasks.start(0,
                [&] {
                  std::size_t first = 0;
                  {
                    const SlotLoan loan = tasks.borrow_idle(c.asked);
                    first = loan.count();
                  }
                  // Given back, the slots can be lent again.
                  const SlotLoan second = tasks.borrow_idle(c.asked);
                  EXPECT_EQ(second.count(), first);
                  lent.set_value(first);
                },
                {});
    EXPECT_EQ(lent.get_future().get(), c.lent);
    // The task may still be handing back its second loan after the promise is set, so it has to
    // finish before the locals it refers to are destroyed.
    tasks.wait();
  }
}

TEST(BudgetedTasks, ATaskThatThrowsOrThatAClosedPoolDropsIsReportedAndFreesItsSlot) {
  std::vector<std::string> reasons;
  std::mutex mutex;
  // The lock is there because a failure may be reported from a worker thread.
  const auto failed = [&](const std::string& reason) {
    std::lock_guard<std::mutex> lock(mutex);
    reasons.push_back(reason);
  };
  {
    WorkerPool pool;
    BudgetedTasks tasks(pool, {.width = 1}, 2);
    tasks.start(
        0, [] { throw std::runtime_error("render broke"); }, failed);
    // The only slot is free again, or this would wait for good.
    std::promise<void> ran;
    tasks.start(
        0, [&] { ran.set_value(); }, failed);
    ran.get_future().wait();
    tasks.wait();
  }
  {
    WorkerPool pool;
    // Closed before anything is started, so the task can only be dropped, and wait() must still
    // return.
    pool.close();
    BudgetedTasks tasks(pool, {.width = 1}, 1);
    bool ran = false;
    tasks.start(
        0, [&] { ran = true; }, failed);
    tasks.wait();
    EXPECT_FALSE(ran);
  }
  ASSERT_EQ(reasons.size(), 2u);
  EXPECT_NE(reasons[0].find("render broke"), std::string::npos) << reasons[0];
  EXPECT_EQ(reasons[1], "task was cancelled");
}

TEST(BudgetedTasks, TheWidthOfTheMachineIsTheCoresThisProcessMayRunOn) {
  // On a thread of its own, held to one core as taskset holds a process.
  std::size_t cores = 0;
  std::size_t width = 0;
  bool held = false;
  // The affinity set here belongs to this thread alone and ends with it, so later tests keep all
  // their cores.
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    // The core the thread runs on now is surely one it may use. A failed sched_getcpu() gives -1,
    // which becomes core 0.
    CPU_SET(static_cast<unsigned>(std::max(::sched_getcpu(), 0)), &one);
    held = ::sched_setaffinity(0, sizeof one, &one) == 0;
    cores = usable_cores();
    width = machine_width(8);
  }).join();
  ASSERT_TRUE(held);
  EXPECT_EQ(cores, 1u);
  EXPECT_EQ(width, 1u);
  EXPECT_GE(usable_cores(), 1u);
  // The argument is an upper bound, whatever number of cores the machine has.
  EXPECT_LE(machine_width(2), 2u);
}

}  // namespace
}  // namespace tovanel
