#pragma once
// Every command a page may call, the program's own fifty and the shell's
// operations, each with the windows that may call it: the one list of them.
#include <vector>

#include "bridge/command_entry.hpp"

namespace tovanel {

std::vector<CommandEntry> command_table();

}  // namespace tovanel
