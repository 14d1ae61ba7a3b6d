/*
 * Runs the opener program with the target and turns its exit status into success or an error
 * message, blocking until it ends.
 */
#include "platform/opener.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/failure_of.hpp"
#include "common/process_run.hpp"
#include "common/result.hpp"

namespace tovanel {

Result<void, std::string> XdgOpener::open(std::string_view target) {
  const auto pid = TRY(start_keeping_streams(program_, {program_, std::string(target)},
                                             environment_, ProgramLookUp::OnPath));
  int status = 0;
  // A signal can interrupt the wait; repeating it makes sure the child is reaped.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(program_ + ": " + std::string(std::strerror(errno)));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::unexpected(program_ + " failed with status " + std::to_string(WEXITSTATUS(status)));
  }
  return {};
}

}  // namespace tovanel
