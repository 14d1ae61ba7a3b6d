/*
 * A closed gate or a missing main window makes the ready signal do nothing.
 */
#include "main/main_window_gate.hpp"

#include "main/app_context.hpp"

namespace tovanel {

void notify_main_ready(AppContext& app) {
  if (!app.gate.may_show) return;
  if (!app.shell.has_window("main")) return;
  (void)app.shell.show_window("main");
}

}  // namespace tovanel
