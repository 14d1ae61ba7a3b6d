/*
 * Runs the work in a forked child, which sends its filled-in MeasuredRun back through a pipe as
 * raw bytes. The parent polls the pipe until the deadline, reaps the child and returns the report
 * if it came whole and the child exited with 0. Raw bytes will do because both sides are the same
 * program with the same struct layout.
 */
#include "support/measured_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "common/unique_fd.hpp"

namespace tovanel::testing {

namespace {

// A "VmRSS" or "VmHWM" figure of this process, in bytes.
std::uint64_t status_bytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The kernel writes these figures in kB: "VmRSS:  2048 kB" gives 2048 * 1024 = 2097152. stoull
    // skips the blanks and stops at the unit.
    if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1)) * 1024;
  }
  return 0;
}

[[noreturn]] void child_main(const std::function<int()>& work, int report) {
  // The peak starts again from what the child holds now.
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  const std::uint64_t start = status_bytes("VmRSS");
  MeasuredRun run;
  run.result = work();
  const std::uint64_t peak = status_bytes("VmHWM");
  // The figures are unsigned, so a peak below the start would wrap to a huge growth without this
  // test.
  run.peak_growth = peak > start ? peak - start : 0;
  const bool sent = ::write(report, &run, sizeof run) == static_cast<ssize_t>(sizeof run);
  ::_exit(sent ? 0 : 1);
}

}  // namespace

std::optional<MeasuredRun> run_measured(const std::function<int()>& work,
                                        std::chrono::seconds timeout) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) child_main(work, write_end.get());
  // While the parent held a write end, a child that died would bring no end of file, and the loop
  // below would wait out the timeout.
  write_end.reset();

  MeasuredRun run;
  size_t got = 0;
  auto* bytes = reinterpret_cast<char*>(&run);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (got < sizeof run) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{read_end.get(), POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = ::read(read_end.get(), bytes + got, sizeof run - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  // A child still at work would block waitpid, so it is killed first.
  if (got < sizeof run) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (got < sizeof run || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return run;
}

}  // namespace tovanel::testing
