#pragma once
// Runs jobs one at a time, in the order they were posted, on threads of a
// worker pool: a queue of its own that holds up nothing else and takes no
// thread while it is empty.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "common/worker_pool.hpp"

namespace tovanel {

class PoolStrand {
 public:
  // `pool` must outlive the strand.
  explicit PoolStrand(WorkerPool& pool) : pool_(pool) {}
  PoolStrand(const PoolStrand&) = delete;
  PoolStrand& operator=(const PoolStrand&) = delete;
  // Waits for the jobs already posted.
  ~PoolStrand();

  // A job that throws ends there; the next one still runs.
  void post(std::function<void()> job);

 private:
  void drain();
  // The pool dropped the drain before it started (it is going): so are the jobs.
  void dropped();

  WorkerPool& pool_;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  bool draining_ = false;
};

}  // namespace tovanel
