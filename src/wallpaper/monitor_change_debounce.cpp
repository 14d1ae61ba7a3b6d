/*
 * Counts quiet steps after a notice: with quiet_steps 3, a notice seen at step 1 gives true at
 * step 4.
 */
#include "wallpaper/monitor_change_debounce.hpp"

namespace tovanel {

bool MonitorChangeDebounce::settled_after_step() {
  const std::uint64_t noticed = noticed_.load(std::memory_order_relaxed);
  if (noticed != seen_) {
    seen_ = noticed;
    pending_ = true;
    quiet_ = 0;
    return false;
  }
  if (!pending_) return false;
  if (++quiet_ < quiet_steps_) return false;
  pending_ = false;
  return true;
}

}  // namespace tovanel
