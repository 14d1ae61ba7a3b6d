#pragma once
// The tasks of one piece of work spread over the worker pool: at most `width`
// run at once, and a task waits while the memory the running ones are
// expected to take, with its own, would pass the budget (one larger than the
// whole budget runs alone). They start in the order they are given, so the
// caller's loop is the queue. A running task may borrow the slots that no
// task still to come needs, for threads of its own.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "common/worker_pool.hpp"

namespace tovanel {

struct TaskLimits {
  std::size_t width = 1;  // 0 counts as 1
  std::size_t memory_bytes = SIZE_MAX;
};

// The cores this process may run on, at least 1.
std::size_t usable_cores();
// The same, at most `most`.
std::size_t machine_width(std::size_t most);

class BudgetedTasks;

// Slots a running task borrowed; given back when it ends.
class SlotLoan {
 public:
  SlotLoan(SlotLoan&& other) noexcept;
  SlotLoan& operator=(SlotLoan&&) = delete;
  SlotLoan(const SlotLoan&) = delete;
  SlotLoan& operator=(const SlotLoan&) = delete;
  ~SlotLoan();

  std::size_t count() const { return count_; }

 private:
  friend class BudgetedTasks;
  SlotLoan(BudgetedTasks* lender, std::size_t count) : lender_(lender), count_(count) {}
  BudgetedTasks* lender_;
  std::size_t count_;
};

class BudgetedTasks {
 public:
  // `pool` must outlive this; `coming` is how many tasks will be started, so
  // that a loan never takes a slot one of them would wait for.
  BudgetedTasks(WorkerPool& pool, TaskLimits limits, std::size_t coming);
  BudgetedTasks(const BudgetedTasks&) = delete;
  BudgetedTasks& operator=(const BudgetedTasks&) = delete;
  // Waits for the tasks started.
  ~BudgetedTasks();

  // Waits until the task may start, then runs it on the pool. When it throws,
  // or the pool drops it (it is closing), `failed` runs with the reason.
  void start(std::size_t memory_bytes, std::function<void()> task,
             std::function<void(const std::string& reason)> failed);

  // Waits until every task started has ended.
  void wait();

  // For a running task: up to `most` of the slots that are free and that no
  // task still to be started will need.
  SlotLoan borrow_idle(std::size_t most);

 private:
  friend class SlotLoan;
  void end(std::size_t slots, std::size_t memory_bytes, bool task);

  WorkerPool& pool_;
  const std::size_t width_;
  const std::size_t budget_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t slots_used_ = 0;  // running tasks and the slots lent to them
  std::size_t running_ = 0;
  std::size_t memory_used_ = 0;
  std::size_t coming_;
};

}  // namespace tovanel
