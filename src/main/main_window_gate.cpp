#include "main/main_window_gate.hpp"

namespace tovanel {

void notify_main_ready(AppContext& app, const MainWindowGate& gate) {
  if (!gate.may_show) return;
  if (!app.shell.has_window("main")) return;
  (void)app.shell.show_window("main");
}

}  // namespace tovanel
