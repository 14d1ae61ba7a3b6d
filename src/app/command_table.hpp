#pragma once
// The fifty commands the pages may call.
#include <vector>

#include "bridge/command_entry.hpp"

namespace tovanel {

std::vector<CommandEntry> command_table();

}  // namespace tovanel
