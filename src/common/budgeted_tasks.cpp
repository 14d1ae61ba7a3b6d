/*
 * Limits how many tasks run on a worker pool by counting slots and expected memory under one
 * mutex. start blocks its caller until both fit, books them and submits the task; the completion
 * callback gives them back through end, which wakes the waiters. A SlotLoan draws on the same slot
 * count and returns its share through end too, so it must be gone before its lender is.
 */
#include "common/budgeted_tasks.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace tovanel {

std::size_t usable_cores() {
  // The cores this process may run on (taskset, a container's CPU set), which
  // may be fewer than the machine's.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  // hardware_concurrency may return 0 when the count is unknown.
  return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t machine_width(std::size_t most) {
  const std::size_t cores = usable_cores();
  return std::clamp<std::size_t>(cores, 1, std::max<std::size_t>(most, 1));
}

// Emptying the source leaves one owner, so the slots are given back once.
SlotLoan::SlotLoan(SlotLoan&& other) noexcept
    : lender_(std::exchange(other.lender_, nullptr)), count_(std::exchange(other.count_, 0)) {}

SlotLoan::~SlotLoan() {
  // A loan booked neither memory nor a running task, hence 0 and false.
  if (lender_ != nullptr && count_ > 0) lender_->end(count_, 0, false);
}

BudgetedTasks::BudgetedTasks(WorkerPool& pool, TaskLimits limits, std::size_t coming)
    : pool_(pool),
      width_(std::max<std::size_t>(limits.width, 1)),
      budget_(limits.memory_bytes),
      coming_(coming) {}

BudgetedTasks::~BudgetedTasks() {
  wait();
}

void BudgetedTasks::start(std::size_t memory_bytes, std::function<void()> task,
                          std::function<void(const std::string& reason)> failed) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] {
      // A task larger than the budget can leave memory_used_ above budget_, so that is tested
      // before the subtraction, which would otherwise wrap. With a budget of 100 and 70 used, a
      // task of 30 starts and one of 31 waits.
      return slots_used_ < width_ &&
             (running_ == 0 || (memory_used_ <= budget_ && memory_bytes <= budget_ - memory_used_));
    });
    ++slots_used_;
    ++running_;
    memory_used_ += memory_bytes;
    // Stays at 0 when more tasks are started than were announced.
    if (coming_ > 0) --coming_;
  }
  pool_.submit(std::move(task))
      .on_complete([this, memory_bytes, failed = std::move(failed)](const auto& ran) {
        // Runs before end, so wait cannot return while the failure is still being reported.
        if (!ran && failed) failed(ran.error().description);
        end(1, memory_bytes, true);
      });
}

void BudgetedTasks::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return running_ == 0; });
}

SlotLoan BudgetedTasks::borrow_idle(std::size_t most) {
  std::lock_guard<std::mutex> lock(mutex_);
  // With width 8, 3 slots used and 2 tasks coming, 5 are free and 3 idle, so asking for 4 lends 3.
  // The loan may be of 0 slots.
  const std::size_t free = width_ - std::min(width_, slots_used_);
  const std::size_t idle = free - std::min(free, coming_);
  const std::size_t count = std::min(most, idle);
  slots_used_ += count;
  return SlotLoan(this, count);
}

void BudgetedTasks::end(std::size_t slots, std::size_t memory_bytes, bool task) {
  // Told while the lock is held, so that a waiter for the end (the
  // destructor) cannot return before this call is done with the members.
  std::lock_guard<std::mutex> lock(mutex_);
  slots_used_ -= slots;
  memory_used_ -= memory_bytes;
  if (task) --running_;
  changed_.notify_all();
}

}  // namespace tovanel
