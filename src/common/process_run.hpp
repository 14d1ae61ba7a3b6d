#pragma once
// Running an outside program to its end: an argument list (never a shell), an
// environment given in full, standard input from /dev/null, and a time limit
// after which the program and everything it started are killed.
#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace tovanel {

struct ProcessRequest {
  // Run as given, never looked up on PATH; see find_program_on_path.
  std::filesystem::path program;
  // argv[1] onwards; argv[0] is the program's path.
  std::vector<std::string> arguments;
  // The child's whole environment, "NAME=value" entries; nothing is inherited.
  std::vector<std::string> environment;
  std::chrono::milliseconds timeout{std::chrono::seconds(60)};
  // Standard output and error are kept, each up to `output_limit` bytes (the
  // rest is read and dropped), or else go to /dev/null.
  bool capture_output = false;
  std::size_t output_limit = std::size_t{1} << 20;
};

struct ProcessResult {
  std::optional<int> exit_code;  // none when a signal ended it
  std::optional<int> signal;
  std::string output;
  std::string errors;
};

struct ProcessError {
  enum class Kind { StartFailed, TimedOut, WaitFailed };
  Kind kind;
  std::string message;
};

// Blocks until the program ends or the time limit passes; a program that
// outlives it is killed with its whole process group and reaped.
Result<ProcessResult, ProcessError> run_process(const ProcessRequest& request);

// Starts a program that is to outlive this one: a session of its own, the
// standard streams on /dev/null; `timeout` and `capture_output` do not apply.
// The caller reaps it once it has ended, or leaves that to whoever adopts it
// when this program ends.
Result<pid_t, ProcessError> start_detached_process(const ProcessRequest& request);

// How a program that keeps this one's standard streams is found.
enum class ProgramLookUp { AsGiven, OnPath };

// Starts a program that keeps this one's standard streams, signal set-up and
// process group, but none of its other descriptors, whatever their
// close-on-exec flags: a child that lives on (what an opener starts, the
// program started in this one's place) must not hold this program's files,
// pipes or locks open. `arguments` are the whole argument list, the program's
// name first; `environment` is the child's in full. OnPath looks a name
// without a slash up on this process's PATH, as execvp does. The caller reaps
// the child.
Result<pid_t, std::string> start_keeping_streams(const std::string& program,
                                                 std::vector<std::string> arguments,
                                                 std::vector<std::string> environment,
                                                 ProgramLookUp look_up);

// The first folder of a PATH value (":"-separated) holding an executable
// regular file named `name`. Empty and relative entries are never searched, so
// the current folder cannot supply the program.
std::optional<std::filesystem::path> find_program_on_path(std::string_view name,
                                                          std::string_view path_value);

}  // namespace tovanel
