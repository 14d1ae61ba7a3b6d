/*
 * Builds the argument list and environment for the new process and leaves the launch to
 * start_keeping_streams; current_environment supplies entries in the form start_replacement takes.
 */
#include "platform/process_restart.hpp"

#include "common/process_run.hpp"

extern char** environ;

namespace tovanel {

Result<pid_t, std::string> start_replacement(const std::filesystem::path& executable,
                                             std::vector<std::string> arguments,
                                             const std::vector<std::string>& environment,
                                             pid_t own_pid) {
  // Programs expect their own name first: /opt/app/tool gives "tool".
  if (arguments.empty()) arguments.push_back(executable.filename().string());
  const std::string prefix = std::string(kRestartedFromVariable) + "=";
  std::vector<std::string> entries;
  for (const auto& entry : environment) {
    // After a second restart the inherited entry would otherwise stand beside the new one, naming
    // a process long gone.
    if (!entry.starts_with(prefix)) entries.push_back(entry);
  }
  entries.push_back(prefix + std::to_string(own_pid));
  return start_keeping_streams(executable.native(), std::move(arguments), std::move(entries),
                               ProgramLookUp::AsGiven);
}

std::vector<std::string> current_environment() {
  std::vector<std::string> entries;
  // The array ends with a null pointer.
  for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}

}  // namespace tovanel
