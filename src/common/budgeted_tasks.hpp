#pragma once
// The tasks of one piece of work spread over the worker pool: at most `width`
// run at once, and a task waits while the memory the running ones are
// expected to take, with its own, would pass the budget (one larger than the
// whole budget runs alone). They start in the order they are given, so the
// caller's loop is the queue.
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

// The machine's cores, at least 1 and at most `most`.
std::size_t machine_width(std::size_t most);

class BudgetedTasks {
 public:
  // `pool` must outlive this.
  BudgetedTasks(WorkerPool& pool, TaskLimits limits);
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

 private:
  void end(std::size_t memory_bytes);

  WorkerPool& pool_;
  const std::size_t width_;
  const std::size_t budget_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t running_ = 0;
  std::size_t memory_used_ = 0;
};

}  // namespace tovanel
