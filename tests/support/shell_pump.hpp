#pragma once
// Turning the GTK shell's loop from a test that runs the shell itself (only
// such tests may include the shell's headers).
#include <chrono>
#include <future>
#include <thread>
#include <utility>

#include "shell/gtk_shell.hpp"

namespace tovanel::testing {

// Turns the shell's loop while `work` runs on another thread: the shell's
// windows draw and answer meanwhile.
template <class F>
auto while_pumping(GtkShell& shell, F work) {
  using namespace std::chrono_literals;
  auto result = std::async(std::launch::async, std::move(work));
  while (result.wait_for(1ms) != std::future_status::ready) shell.run_pending_events();
  return result.get();
}

// Turns the shell's loop for `span`.
inline void pump_for(GtkShell& shell, std::chrono::milliseconds span) {
  const auto until = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < until) {
    shell.run_pending_events();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace tovanel::testing
