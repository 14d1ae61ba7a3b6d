#pragma once
// Starting the program anew in place of the running process.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace tovanel {

// Set by a restart on the new process: the old process's id.
inline constexpr std::string_view kRestartedFromVariable = "TOVANEL_RESTARTED_FROM";

// Starts `executable` with `arguments` (the first is the program's name) and
// `environment` ("NAME=value" entries), in which kRestartedFromVariable is set
// to `own_pid` so the new process waits for this one to end. The executable is
// the path resolved when the program started: after an update has swapped the
// program's folder, /proc/self/exe would still name the old file. Returns the
// new process's id.
Result<pid_t, std::string> start_replacement(const std::filesystem::path& executable,
                                             std::vector<std::string> arguments,
                                             const std::vector<std::string>& environment,
                                             pid_t own_pid);

// This process's environment as "NAME=value" entries.
std::vector<std::string> current_environment();

}  // namespace tovanel
