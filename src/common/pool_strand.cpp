#include "common/pool_strand.hpp"

#include <utility>

namespace tovanel {

PoolStrand::~PoolStrand() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [&] { return !draining_; });
}

void PoolStrand::post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(job));
    if (draining_) return;
    draining_ = true;
  }
  pool_.submit([this] { drain(); }).on_complete([this](const auto& ran) {
    if (!ran) dropped();
  });
}

void PoolStrand::drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!queue_.empty()) {
    auto job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      job();
    } catch (...) {
      // The job's own business; the ones behind it are not held up by it.
    }
    job = nullptr;  // release captures before taking the lock again
    lock.lock();
  }
  draining_ = false;
  idle_.notify_all();
}

void PoolStrand::dropped() {
  std::deque<std::function<void()>> jobs;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs.swap(queue_);
    draining_ = false;
  }
  idle_.notify_all();
}

}  // namespace tovanel
