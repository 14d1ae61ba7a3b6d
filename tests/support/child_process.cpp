/*
 * Starts a program with posix_spawnp, its standard output tied to a pipe, and lets a test read
 * that output and collect the exit code. The constructor spawns, read_line and read_all both draw
 * on the pipe through one shared buffer, and wait reaps the child and stores its exit code. That
 * stored code also tells the destructor there is nothing left to kill.
 */
#include "support/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace tovanel::testing {

ChildProcess::ChildProcess(std::vector<std::string> argv,
                           std::map<std::string, std::string> extra_env,
                           std::optional<pid_t> process_group) {
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text(*entry);
    const auto eq = text.find('=');
    // Splits at the first equals sign only, so "A=b=c" gives the name A and the value "b=c".
    if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
  }
  for (auto& [key, value] : extra_env) env[key] = value;
  std::vector<std::string> env_text;
  for (auto& [key, value] : env) env_text.push_back(key + "=" + value);
  // The pointers aim into the strings of env_text, so they are taken only once that vector is
  // complete: a later push_back could move the strings.
  std::vector<char*> env_ptrs;
  for (auto& e : env_text) env_ptrs.push_back(e.data());
  env_ptrs.push_back(nullptr);
  std::vector<char*> argv_ptrs;
  for (auto& a : argv) argv_ptrs.push_back(a.data());
  argv_ptrs.push_back(nullptr);

  // Close-on-exec, so that a program another thread starts meanwhile does not
  // hold the write end and keep this reader from its end of file; the child's
  // copy on its standard output, made by dup2, keeps no such flag.
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  UniqueFd read_end(pipe_ends[0]);
  // Local to the constructor, so the test's copy goes when it returns; while it stayed open,
  // reading would never reach end of file.
  const UniqueFd write_end(pipe_ends[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
  // Nor does it get any other descriptor of the test that was left inheritable.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (process_group) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, *process_group);
  }
  const int rc =
      ::posix_spawnp(&pid_, argv_ptrs[0], &actions, &attributes, argv_ptrs.data(), env_ptrs.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so strerror gets rc and not errno.
  if (rc != 0) throw std::runtime_error(std::string("spawn failed: ") + std::strerror(rc));
  out_ = std::move(read_end);
}

ChildProcess::~ChildProcess() {
  // A reaped pid may already belong to another process, hence no signal once an exit code is
  // stored.
  if (!exit_code_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The buffer comes before the clock, so a line that arrived earlier is returned even with a
    // zero timeout. An unfinished line stays buffered for a later call.
    if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd wait{out_.get(), POLLIN, 0};
    if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char chunk[512];
    const auto n = ::read(out_.get(), chunk, sizeof(chunk));
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

// Blocks without a time limit until every holder of the pipe's write end has closed it, the
// child's own children included.
std::string ChildProcess::read_all() {
  char chunk[512];
  for (;;) {
    const auto n = ::read(out_.get(), chunk, sizeof(chunk));
    if (n <= 0) break;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
  return std::exchange(buffer_, {});
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
  if (exit_code_) return *exit_code_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 128 + 9 = 137.
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return *exit_code_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

}  // namespace tovanel::testing
