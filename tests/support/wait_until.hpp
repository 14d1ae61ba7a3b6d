#pragma once
// Waiting in a test for something another thread makes true.
#include <chrono>
#include <thread>

namespace tovanel::testing {

// Polls `condition` until it holds; false once `guard` has passed. The guard
// only ends a test that would hang: a loaded machine never comes near it.
template <class Condition>
bool wait_until(Condition condition, std::chrono::milliseconds guard = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + guard;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace tovanel::testing
