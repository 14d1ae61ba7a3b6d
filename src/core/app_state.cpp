/*
 * Holds the process-wide screensaver flag, false until a caller sets it.
 */
#include "core/app_state.hpp"

namespace tovanel {

std::atomic<bool>& screensaver_showing() {
  static std::atomic<bool> showing{false};
  return showing;
}

}  // namespace tovanel
