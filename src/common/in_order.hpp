#pragma once
// Work done out of order handed on in order: `release(i)` runs once for each
// index, as soon as it and every index before it are done, one call at a
// time, on the thread whose done() closed the gap.
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace tovanel {

class InOrder {
 public:
  InOrder(std::size_t count, std::function<void(std::size_t index)> release)
      : done_(count, false), release_(std::move(release)) {}
  InOrder(const InOrder&) = delete;
  InOrder& operator=(const InOrder&) = delete;

  void done(std::size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= done_.size() || done_[index]) return;
    done_[index] = true;
    while (next_ < done_.size() && done_[next_]) release_(next_++);
  }

  // How many indices have been released.
  std::size_t released() {
    std::lock_guard<std::mutex> lock(mutex_);
    return next_;
  }

 private:
  std::mutex mutex_;
  std::vector<bool> done_;
  std::size_t next_ = 0;
  std::function<void(std::size_t)> release_;
};

}  // namespace tovanel
