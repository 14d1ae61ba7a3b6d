#include "platform/process_restart.hpp"

#include <spawn.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace tovanel {

std::expected<pid_t, std::string> start_replacement(const std::filesystem::path& executable,
                                                    std::vector<std::string> arguments,
                                                    const std::vector<std::string>& environment,
                                                    pid_t own_pid) {
  if (arguments.empty()) arguments.push_back(executable.filename().string());
  std::vector<char*> argument_pointers;
  for (auto& argument : arguments) argument_pointers.push_back(argument.data());
  argument_pointers.push_back(nullptr);
  const std::string prefix = std::string(kRestartedFromVariable) + "=";
  std::vector<std::string> entries;
  for (const auto& entry : environment) {
    if (!entry.starts_with(prefix)) entries.push_back(entry);
  }
  entries.push_back(prefix + std::to_string(own_pid));
  std::vector<char*> entry_pointers;
  for (auto& entry : entries) entry_pointers.push_back(entry.data());
  entry_pointers.push_back(nullptr);
  pid_t pid = 0;
  const int failed = ::posix_spawn(&pid, executable.c_str(), nullptr, nullptr,
                                   argument_pointers.data(), entry_pointers.data());
  if (failed != 0) return std::unexpected(executable.string() + ": " + std::strerror(failed));
  return pid;
}

std::vector<std::string> current_environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}

}  // namespace tovanel
