/*
 * Hands jobs from posting threads to one worker through a queue and a stop flag that share a
 * mutex.
 */
#include "bridge/command_thread.hpp"

#include "common/thread_name.hpp"

namespace tovanel {

CommandThread::CommandThread()
    : thread_([this] {
        name_this_thread("commands");
        run();
      }) {}

CommandThread::~CommandThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so the worker cannot miss it between testing its condition and going to
    // sleep.
    stopping_ = true;
  }
  ready_.notify_one();
  thread_.join();
}

void CommandThread::post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(job));
  }
  ready_.notify_one();
}

void CommandThread::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left to serve
    auto job = std::move(queue_.front());
    queue_.pop_front();
    // Unlocked while the job runs, so a job may itself call post.
    lock.unlock();
    job();
    job = nullptr;  // release captures before taking the lock again
    lock.lock();
  }
}

}  // namespace tovanel
