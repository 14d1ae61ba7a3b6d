#pragma once
// Whether the main page's ready signal may show the main window: not when the
// program was started to view a file.
#include "main/app_context.hpp"

namespace tovanel {

struct MainWindowGate {
  bool may_show = true;
};

// Shows "main" when the gate allows it; never fails.
void notify_main_ready(AppContext& app, const MainWindowGate& gate);

}  // namespace tovanel
