#pragma once
// Start with the desktop login for packaged runs, as a startup task whose
// states are read from the autostart entry: a missing entry is Disabled, one
// the desktop's session settings turned off is DisabledByUser, any other is
// Enabled. The user's choice is never overridden.
#include <expected>
#include <ostream>
#include <string>

#include "common/result.hpp"
#include "platform/autostart_entry.hpp"

namespace tovanel {

// "absent", "disabled_by_user" or "enabled".
std::string autostart_state_text(AutostartEntryState state);

// Disabled: enables it and reads it again, which must give Enabled.
// DisabledByUser: one line on `errors`, and success. An entry that throws
// fails the request with what it threw.
Result<void, std::string> enable_startup_task(AutostartEntry& entry, std::ostream& errors);

}  // namespace tovanel
