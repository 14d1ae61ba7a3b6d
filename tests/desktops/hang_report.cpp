// Linked into test binaries whose cases drive real desktops: when a case is
// still running after its allowance, every thread's stack is printed (gdb,
// attached from a child) and the process ends, so a hang on a CI machine
// shows where it waited instead of ending silently at CTest's timeout.
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/child_process.hpp"

namespace tovanel::testing {
namespace {

using namespace std::chrono_literals;

// Seconds a case may take: below the CTest timeout of the binary it is in.
#ifndef TOVANEL_TEST_ALLOWANCE_SECONDS
#define TOVANEL_TEST_ALLOWANCE_SECONDS 300
#endif
constexpr std::chrono::seconds allowance() {
  return std::chrono::seconds(TOVANEL_TEST_ALLOWANCE_SECONDS);
}

class HangReport : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& info) override {
    std::lock_guard lock(mutex_);
    name_ = std::string(info.test_suite_name()) + "." + info.name();
    running_ = true;
    if (!watch_.joinable()) watch_ = std::thread([this] { watch(); });
    changed_.notify_all();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::lock_guard lock(mutex_);
    running_ = false;
    ++finished_;
    changed_.notify_all();
  }
  void OnTestProgramEnd(const ::testing::UnitTest&) override { stop(); }
  // Also when a case ends the process with exit().
  ~HangReport() override { stop(); }

 private:
  void stop() {
    {
      std::lock_guard lock(mutex_);
      over_ = true;
      changed_.notify_all();
    }
    if (watch_.joinable()) watch_.join();
  }

  void watch() {
    std::unique_lock lock(mutex_);
    while (!over_) {
      changed_.wait(lock, [&] { return running_ || over_; });
      if (over_) return;
      const int started = finished_;
      const bool ended =
          changed_.wait_for(lock, allowance(), [&] { return over_ || finished_ != started; });
      if (ended) continue;
      std::fprintf(stderr, "\n%s is still running after %llds; its threads:\n", name_.c_str(),
                   static_cast<long long>(allowance().count()));
      lock.unlock();
      print_stacks();
      std::fflush(stderr);
      std::_Exit(3);
    }
  }

  static void print_stacks() {
    // gdb attaches from a child; allow that even under a strict ptrace scope.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    ChildProcess gdb({"gdb", "-p", std::to_string(::getpid()), "-batch", "-nx", "-ex",
                      "set pagination off", "-ex", "thread apply all bt 30"});
    std::fputs(gdb.read_all().c_str(), stderr);
    gdb.wait(60s);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread watch_;
  std::string name_;
  bool running_ = false;
  bool over_ = false;
  int finished_ = 0;
};

// Registered before main: gtest_main's listeners then include it.
[[maybe_unused]] const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new HangReport);
  return true;
}();

}  // namespace
}  // namespace tovanel::testing
