#pragma once
// Whether the main page's ready signal may show the main window: not when the
// program was started to view a file. Set once by the set-up step.
#include <atomic>

namespace tovanel {

struct MainWindowGate {
  std::atomic<bool> may_show{true};
};

}  // namespace tovanel
