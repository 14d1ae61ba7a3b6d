/*
 * Wraps a print phase in a one-field JSON object and emits it through the shell; the done event
 * takes the same path with a fixed phase.
 */
#include "print/print_progress.hpp"

#include "common/json_text.hpp"

namespace tovanel {

std::string print_progress_json(const PrintProgress& progress) {
  std::string out = R"({"phase":)";
  append_json_string(out, progress.phase);
  out += '}';
  return out;
}

void emit_print_progress(Shell& shell, std::string_view phase) {
  shell.emit_event("print-progress", print_progress_json(PrintProgress{std::string(phase)}));
}

void emit_print_done(Shell& shell) {
  emit_print_progress(shell, "done");
}

}  // namespace tovanel
