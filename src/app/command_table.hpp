#pragma once
// Every command a page may call, the program's own fifty and the shell's
// operations, each with the windows that may call it: the one list of them.
// And every event the pages hear, each with the windows that may listen to it.
#include <span>
#include <vector>

#include "bridge/command_entry.hpp"
#include "bridge/window_permissions.hpp"

namespace tovanel {

std::vector<CommandEntry> command_table();

std::span<const PageEvent> page_event_table();

}  // namespace tovanel
