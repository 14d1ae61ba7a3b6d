#pragma once
// The pool of blocking worker threads. It grows a thread whenever no idle one
// can take a job (up to a large cap), so long-lived jobs such as the wallpaper
// scheduler never starve short ones; idle threads leave after a while.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <expected>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>

#include "common/result.hpp"

namespace tovanel {

// What a join reports when a job did not return: it threw, or it was cancelled
// before it started. Callers put this text into their family's code as `error`.
struct JoinError {
  std::string description;
};

namespace detail {

template <class T>
class JoinState {
 public:
  void finish(Result<T, JoinError> result) {
    std::function<void(Result<T, JoinError>)> callback;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (result_) return;
      result_ = std::move(result);
      callback = std::move(callback_);
    }
    done_.notify_all();
    if (callback) callback(take());
  }

  // Claims the job for running; false when it was cancelled first.
  bool start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (result_) return false;
    started_ = true;
    return true;
  }

  bool cancel() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (started_ || result_) return false;
    }
    finish(std::unexpected(JoinError{"task was cancelled"}));
    return true;
  }

  Result<T, JoinError> wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return result_.has_value(); });
    return std::move(*result_);
  }

  std::optional<Result<T, JoinError>> wait_for(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!done_.wait_for(lock, limit, [&] { return result_.has_value(); })) return std::nullopt;
    return std::move(*result_);
  }

  void set_callback(std::function<void(Result<T, JoinError>)> callback) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (result_) {
      lock.unlock();
      callback(take());
      return;
    }
    callback_ = std::move(callback);
  }

 private:
  Result<T, JoinError> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(*result_);
  }

  std::mutex mutex_;
  std::condition_variable done_;
  bool started_ = false;
  std::optional<Result<T, JoinError>> result_;
  std::function<void(Result<T, JoinError>)> callback_;
};

std::string describe_exception(std::exception_ptr error);

}  // namespace detail

template <class T>
class JoinHandle {
 public:
  explicit JoinHandle(std::shared_ptr<detail::JoinState<T>> state) : state_(std::move(state)) {}

  // Blocks until the job has ended or was cancelled. Call once.
  Result<T, JoinError> join() { return state_->wait(); }

  // join(), waiting at most `limit`: none when the job is still running by
  // then, which it goes on doing on its own. Call once.
  std::optional<Result<T, JoinError>> join_for(std::chrono::milliseconds limit) {
    return state_->wait_for(limit);
  }

  // Runs `callback` with the outcome once the job ends (at once when it has),
  // on the thread that ends it. Use instead of join().
  void on_complete(std::function<void(Result<T, JoinError>)> callback) {
    state_->set_callback(std::move(callback));
  }

  // Cancels a job that has not started yet; a started job runs to its end.
  bool cancel() { return state_->cancel(); }

 private:
  std::shared_ptr<detail::JoinState<T>> state_;
};

class WorkerPool {
 public:
  static constexpr std::chrono::seconds kIdleTimeout{10};
  // `thread_name` is what ps and /proc show for the pool's threads.
  explicit WorkerPool(std::size_t max_threads = 512,
                      std::chrono::milliseconds idle_timeout = kIdleTimeout,
                      std::string thread_name = "worker");
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Closes the pool and waits for the running jobs.
  ~WorkerPool();

  // From now on cancels what is submitted, and what waits to start: a job that
  // runs on may still submit, and a job that would then start (a rotation
  // that only its flag ends) would hold the destructor's wait for ever.
  void close();

  template <class R>
  using Joined = std::conditional_t<std::is_void_v<R>, std::monostate, R>;

  // Runs `job` on a pool thread. A void job joins as std::monostate.
  template <class F>
  auto submit(F job) -> JoinHandle<Joined<std::invoke_result_t<F&>>> {
    using R = std::invoke_result_t<F&>;
    using Stored = Joined<R>;
    auto state = std::make_shared<detail::JoinState<Stored>>();
    enqueue(
        [state, job = std::move(job)]() mutable {
          if (!state->start()) return;
          try {
            if constexpr (std::is_void_v<R>) {
              job();
              state->finish(Stored{});
            } else {
              state->finish(job());
            }
          } catch (...) {
            state->finish(
                std::unexpected(JoinError{detail::describe_exception(std::current_exception())}));
          }
        },
        [state] { state->cancel(); });
    return JoinHandle<Stored>(state);
  }

  std::size_t thread_count();

 private:
  struct Job {
    std::function<void()> run;
    std::function<void()> cancel;
  };
  void enqueue(std::function<void()> run, std::function<void()> cancel);
  void worker_loop(std::list<std::thread>::iterator self);
  void reap_finished_locked();

  const std::size_t max_threads_;
  const std::chrono::milliseconds idle_timeout_;
  const std::string thread_name_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::deque<Job> queue_;
  std::list<std::thread> threads_;
  std::list<std::thread> finished_;  // threads that left and wait to be joined
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace tovanel
