#pragma once
// Runs a helper program for tests (found on PATH unless given with a folder),
// with an argument list and its own environment additions, reading its
// standard output. It gets the test's standard input and error and no other
// descriptor of the test.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/unique_fd.hpp"

namespace tovanel::testing {

class ChildProcess {
 public:
  // `extra_env` entries override the test's own environment. With
  // `process_group`, the child joins that process group, or leads a new one
  // of its own id for 0.
  ChildProcess(std::vector<std::string> argv, std::map<std::string, std::string> extra_env = {},
               std::optional<pid_t> process_group = std::nullopt);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();  // kills a child still running

  pid_t pid() const { return pid_; }
  // Reads one line of its output (without the line feed); none on end or timeout.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  // Waits for the exit code; -1 when it did not end in time (it is then killed).
  int wait(std::chrono::milliseconds timeout);
  // The rest of its output up to its end.
  std::string read_all();

 private:
  pid_t pid_ = -1;
  UniqueFd out_;
  std::string buffer_;
  std::optional<int> exit_code_;
};

}  // namespace tovanel::testing
