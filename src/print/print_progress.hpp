#pragma once
// The "print-progress" event of the print outputs.
#include <string>
#include <string_view>

#include "core/shell.hpp"

namespace tovanel {

// One phase: "rendering", "preparing", "transmitting" or "done".
struct PrintProgress {
  std::string phase;
};

// {"phase": phase}
std::string print_progress_json(const PrintProgress& progress);

// To every page; the shell ignores an emission nobody hears.
void emit_print_progress(Shell& shell, std::string_view phase);
void emit_print_done(Shell& shell);

}  // namespace tovanel
