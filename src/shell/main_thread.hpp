#pragma once
// Work carried over to the GTK main loop: queued tasks, and calls that wait
// for their result.
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "common/is_expected.hpp"

namespace tovanel {

// Queues `task` on the default main context; tasks from one thread keep their
// order. Unlike g_main_context_invoke this never runs the task on the calling
// thread, even while no thread owns the context.
void post_to_main(std::function<void()> task);

// Calls from any thread that run on the main loop and wait for their result.
// Construct on the main thread. Once the loop has ended no call may wait for
// it: callers then get the stopped answer.
class MainThreadCalls {
 public:
  // Runs `task` on the main thread and returns its result; inline when already
  // there. After stop() a std::expected result says "the shell has stopped",
  // any other result is default-constructed.
  template <class F>
  auto run(F task) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (std::this_thread::get_id() == main_thread_) return task();
    std::promise<R> promise;
    auto future = promise.get_future();
    {
      std::lock_guard lock(mutex_);
      if (!accepting_) return stopped<R>();
      post_to_main([&] { promise.set_value(task()); });
    }
    return future.get();
  }

  // Stops taking waiting calls and runs the tasks already queued.
  void stop();

 private:
  template <class R>
  static R stopped() {
    if constexpr (kIsExpected<R>) {
      return std::unexpected(std::string("the shell has stopped"));
    } else {
      return R{};
    }
  }

  std::thread::id main_thread_ = std::this_thread::get_id();
  std::mutex mutex_;
  bool accepting_ = true;
};

}  // namespace tovanel
