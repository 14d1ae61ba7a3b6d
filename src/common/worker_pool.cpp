/*
 * Runs queued jobs on threads started on demand, with one mutex over the queue, both thread lists,
 * the idle count and the stop flag. enqueue either signals the workers or starts a thread, and
 * each worker drains the queue until the pool stops or its idle wait runs out. A worker that times
 * out moves its own std::thread to finished_, since it cannot join itself.
 */
#include "common/worker_pool.hpp"

#include <typeinfo>
#include <utility>

#include "common/thread_name.hpp"

namespace tovanel {

namespace detail {

std::string describe_exception(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& e) {
    return std::string("task failed: ") + e.what();
  } catch (...) {
    return "task failed with an unknown exception";
  }
}

}  // namespace detail

WorkerPool::WorkerPool(std::size_t max_threads, std::chrono::milliseconds idle_timeout,
                       std::string thread_name)
    : max_threads_(max_threads == 0 ? 1 : max_threads),
      idle_timeout_(idle_timeout),
      thread_name_(std::move(thread_name)) {}

WorkerPool::~WorkerPool() {
  close();
  // Workers no longer touch the thread lists once stopping_ is set.
  for (auto& thread : threads_) thread.join();
  for (auto& thread : finished_) thread.join();
}

void WorkerPool::close() {
  std::deque<Job> abandoned;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    abandoned.swap(queue_);
  }
  work_ready_.notify_all();
  // Cancelling runs outside the lock because a completion callback may submit again, which locks
  // mutex_.
  for (auto& job : abandoned) job.cancel();
}

void WorkerPool::enqueue(std::function<void()> run, std::function<void()> cancel) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (stopping_) {
    lock.unlock();
    cancel();
    return;
  }
  reap_finished_locked();
  queue_.push_back(Job{std::move(run), std::move(cancel)});
  // A woken worker counts as idle until it has the lock back, so idle workers are compared with
  // all waiting jobs: with one idle and two queued, another thread starts unless the cap is
  // reached.
  if (idle_ >= queue_.size() || threads_.size() >= max_threads_) {
    lock.unlock();
    work_ready_.notify_one();
    return;
  }
  threads_.emplace_back();
  // The lock is still held here, so the new worker cannot reach the list until *self holds its
  // thread.
  auto self = std::prev(threads_.end());
  *self = std::thread([this, self] {
    name_this_thread(thread_name_);
    worker_loop(self);
  });
}

void WorkerPool::worker_loop(std::list<std::thread>::iterator self) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (!queue_.empty()) {
      Job job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      job.run();
      job = Job{};  // release captures before taking the lock again
      lock.lock();
      continue;
    }
    if (stopping_) return;
    ++idle_;
    const bool woke =
        work_ready_.wait_for(lock, idle_timeout_, [&] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (!woke && !stopping_) {
      // Leave the pool; the next submit or the destructor joins this thread.
      finished_.splice(finished_.end(), threads_, self);
      return;
    }
  }
}

void WorkerPool::reap_finished_locked() {
  // Joining under the lock is safe: a finished thread only returns from its loop.
  for (auto& thread : finished_) thread.join();
  finished_.clear();
}

// Busy and idle threads count; those waiting in finished_ do not.
std::size_t WorkerPool::thread_count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return threads_.size();
}

}  // namespace tovanel
