#include "common/budgeted_tasks.hpp"

#include <algorithm>
#include <thread>
#include <utility>

namespace tovanel {

std::size_t machine_width(std::size_t most) {
  const std::size_t cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores, 1, std::max<std::size_t>(most, 1));
}

BudgetedTasks::BudgetedTasks(WorkerPool& pool, TaskLimits limits)
    : pool_(pool), width_(std::max<std::size_t>(limits.width, 1)), budget_(limits.memory_bytes) {}

BudgetedTasks::~BudgetedTasks() {
  wait();
}

void BudgetedTasks::start(std::size_t memory_bytes, std::function<void()> task,
                          std::function<void(const std::string& reason)> failed) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] {
      return running_ < width_ &&
             (running_ == 0 || (memory_used_ <= budget_ && memory_bytes <= budget_ - memory_used_));
    });
    ++running_;
    memory_used_ += memory_bytes;
  }
  pool_.submit(std::move(task))
      .on_complete([this, memory_bytes, failed = std::move(failed)](const auto& ran) {
        if (!ran && failed) failed(ran.error().description);
        end(memory_bytes);
      });
}

void BudgetedTasks::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return running_ == 0; });
}

void BudgetedTasks::end(std::size_t memory_bytes) {
  // Told while the lock is held, so that a waiter for the end (the
  // destructor) cannot return before this call is done with the members.
  std::lock_guard<std::mutex> lock(mutex_);
  memory_used_ -= memory_bytes;
  --running_;
  changed_.notify_all();
}

}  // namespace tovanel
