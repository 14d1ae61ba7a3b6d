#pragma once
// Monitor changes come in bursts: docking turns one output off, resizes the
// screen and moves the others, each with a notice of its own. The rotation
// acts on a burst once, when no notice has come for a few of its one-second
// steps, so it makes pictures for the layout the burst ends in.
#include <atomic>
#include <cstdint>

namespace tovanel {

class MonitorChangeDebounce {
 public:
  explicit MonitorChangeDebounce(std::uint32_t quiet_steps) : quiet_steps_(quiet_steps) {}

  // From any thread: the monitors may have changed.
  void note_change() { noticed_.fetch_add(1, std::memory_order_relaxed); }

  // From the one thread that steps, after each step: true once a change was
  // noticed and then `quiet_steps` steps passed without another; then false
  // again until the next change.
  bool settled_after_step();

 private:
  std::uint32_t quiet_steps_;
  std::atomic<std::uint64_t> noticed_{0};
  std::uint64_t seen_ = 0;
  bool pending_ = false;
  std::uint32_t quiet_ = 0;
};

}  // namespace tovanel
