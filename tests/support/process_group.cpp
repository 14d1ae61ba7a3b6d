#include "support/process_group.hpp"

#include <signal.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "support/temp_dir.hpp"

namespace tovanel::testing {

namespace {

// Whether /proc/<pid>/stat names a running (not ended) process of `group`.
// read_file, not an istreambuf_iterator: a process that ends between the open
// and the read fails the read with ESRCH, which the iterator throws.
bool runs_in(const std::filesystem::path& stat_file, pid_t group) {
  const std::string text = read_file(stat_file);
  const auto close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(text.substr(close + 1));
  char state = 0;
  long parent = 0;
  long process_group = 0;
  if (!(fields >> state >> parent >> process_group)) return false;
  return state != 'Z' && state != 'X' && process_group == group;
}

}  // namespace

bool process_group_runs(pid_t group) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const auto name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (runs_in(entry.path() / "stat", group)) return true;
  }
  return false;
}

void end_process_group(pid_t group, std::chrono::milliseconds limit) {
  if (group <= 0) return;
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (process_group_runs(group)) {
    // Again each time: a member may have started another meanwhile.
    ::kill(-group, SIGKILL);
    if (std::chrono::steady_clock::now() >= deadline) {
      std::cerr << "warning: process group " << group << " still runs a minute after SIGKILL\n";
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
}

}  // namespace tovanel::testing
