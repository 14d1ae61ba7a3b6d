/*
 * Starts programs with posix_spawn or posix_spawnp in three ways: run to the end, detached, or
 * sharing the standard streams. run_process() makes the pipes, starts the child and closes its own
 * write ends, then repeats a non-blocking wait, a deadline check, a poll and a read of both pipes
 * until the child is reaped. RunningChild and UniqueFd clean up the process and the descriptors on
 * early returns. The other two starters hand back a pid without waiting. find_program_on_path()
 * stands apart and searches the PATH value it is given.
 */
#include "common/process_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/unique_fd.hpp"

namespace tovanel {

namespace {

using Clock = std::chrono::steady_clock;

std::string errno_text(int error) {
  return std::strerror(error);
}

// File actions and attributes of one spawn, released on every path.
class SpawnSetup {
 public:
  SpawnSetup() {
    // Each init records its own outcome, because only an object whose init succeeded may be
    // destroyed.
    actions_ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
    attributes_ok_ = ::posix_spawnattr_init(&attributes_) == 0;
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    if (actions_ok_) ::posix_spawn_file_actions_destroy(&actions_);
    if (attributes_ok_) ::posix_spawnattr_destroy(&attributes_);
  }
  bool ok() const { return actions_ok_ && attributes_ok_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  bool actions_ok_ = false;
  bool attributes_ok_ = false;
};

// A started child: killed with its process group and reaped unless it has
// been waited for.
class RunningChild {
 public:
  explicit RunningChild(pid_t pid) : pid_(pid) {}
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;
  ~RunningChild() {
    // Once the child is reaped the kernel may give its pid to another process, so it must not be
    // signalled or waited for again.
    if (!reaped_) {
      kill_group();
      (void)reap(0);
    }
  }

  pid_t pid() const { return pid_; }
  bool reaped() const { return reaped_; }
  int status() const { return status_; }

  // A negative pid addresses the whole process group, which carries the child's pid as its number.
  void kill_group() const {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);  // in case it could not get a group of its own
  }

  // Reaps the child; with WNOHANG, only when it has ended. False on a wait error.
  bool reap(int flags) {
    for (;;) {
      const pid_t done = ::waitpid(pid_, &status_, flags);
      if (done == pid_) {
        reaped_ = true;
        return true;
      }
      // waitpid() gives 0 only under WNOHANG, for a child still running. That is no error, so
      // callers must ask reaped() whether it has ended.
      if (done == 0) return true;
      if (errno == EINTR) continue;
      return false;
    }
  }

 private:
  pid_t pid_;
  int status_ = 0;
  bool reaped_ = false;
};

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Result<Pipe, std::string> make_pipe() {
  int ends[2];
  // Close-on-exec keeps these ends out of other programs started meanwhile. The copies that dup2
  // makes at 1 and 2 do not carry the flag, so they stay open in the child.
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(errno_text(errno));
  return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// Reads what is there without waiting; false once the pipe is closed.
bool drain(UniqueFd& fd, std::string& into, std::size_t limit) {
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n > 0) {
      // With a limit of 5000 and 4096 bytes held, a second full chunk adds 904. With no room left
      // the reading still goes on, since a full pipe would block the child.
      const std::size_t room = limit > into.size() ? limit - into.size() : 0;
      into.append(chunk, std::min(room, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // Reached at end of file or on a read error. The empty descriptor keeps the pipe out of later
    // polls and reads.
    fd.reset();
    return false;
  }
}

// The three standard streams (to the pipes given, else /dev/null) and
// nothing else of ours; default signal handling and no blocked signals,
// whatever this program set up; `group_flag` the child's own process group
// (POSIX_SPAWN_SETPGROUP) or session (POSIX_SPAWN_SETSID).
bool prepare_spawn(SpawnSetup& setup, const Pipe* out, const Pipe* err, short group_flag) {
  posix_spawn_file_actions_t* actions = setup.actions();
  bool prepared =
      ::posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0;
  if (out != nullptr && err != nullptr) {
    prepared = prepared &&
               ::posix_spawn_file_actions_adddup2(actions, out->write.get(), STDOUT_FILENO) == 0 &&
               ::posix_spawn_file_actions_adddup2(actions, err->write.get(), STDERR_FILENO) == 0;
  } else {
    prepared =
        prepared &&
        ::posix_spawn_file_actions_addopen(actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
        ::posix_spawn_file_actions_addopen(actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0;
  }
  // File actions run in the order they were added, so this one follows the dup2 actions: closing
  // from 3 up any earlier would take away the pipe ends they copy.
  prepared =
      prepared && ::posix_spawn_file_actions_addclosefrom_np(actions, STDERR_FILENO + 1) == 0;
  sigset_t no_signals;
  sigset_t all_signals;
  sigemptyset(&no_signals);
  sigfillset(&all_signals);
  // The action of SIGKILL and SIGSTOP cannot be changed, so both are left out of the signals to
  // reset.
  sigdelset(&all_signals, SIGKILL);
  sigdelset(&all_signals, SIGSTOP);
  posix_spawnattr_t* attributes = setup.attributes();
  // Group 0 asks for a new group numbered after the child, which kill_group() relies on. A new
  // session brings its own group, so that step is skipped for it. The mask and the defaults take
  // effect only through the flags set last.
  prepared =
      prepared &&
      (group_flag != POSIX_SPAWN_SETPGROUP || ::posix_spawnattr_setpgroup(attributes, 0) == 0) &&
      ::posix_spawnattr_setsigmask(attributes, &no_signals) == 0 &&
      ::posix_spawnattr_setsigdefault(attributes, &all_signals) == 0 &&
      ::posix_spawnattr_setflags(
          attributes,
          static_cast<short>(group_flag | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)) == 0;
  return prepared;
}

// argv and envp of one start, pointing into texts of their own.
struct SpawnArguments {
  SpawnArguments(const std::string& program, const ProcessRequest& request)
      : argv_text{program}, env_text(request.environment) {
    argv_text.insert(argv_text.end(), request.arguments.begin(), request.arguments.end());
    // Pointers are taken only once the list of texts is complete: a later insertion could move the
    // strings and leave these dangling.
    for (std::string& text : argv_text) argv.push_back(text.data());
    argv.push_back(nullptr);
    for (std::string& text : env_text) envp.push_back(text.data());
    envp.push_back(nullptr);
  }
  // The pointers in a copy would still lead into the strings of the source.
  SpawnArguments(const SpawnArguments&) = delete;
  SpawnArguments& operator=(const SpawnArguments&) = delete;
  std::vector<std::string> argv_text;
  std::vector<std::string> env_text;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

UniqueFd open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  // A failed call gives -1, which makes an empty descriptor, and run_process() then falls back to
  // short polls.
  return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  (void)pid;
  return UniqueFd();
#endif
}

}  // namespace

Result<ProcessResult, ProcessError> run_process(const ProcessRequest& request) {
  const auto failed = [](ProcessError::Kind kind, std::string message) {
    return std::unexpected(ProcessError{kind, std::move(message)});
  };
  const std::string program = request.program.native();
  SpawnSetup setup;
  if (!setup.ok()) return failed(ProcessError::Kind::StartFailed, "cannot prepare the start");

  Pipe out;
  Pipe err;
  if (request.capture_output) {
    auto made_out = make_pipe();
    // When the first pipe fails, no second one is made and made_err holds a success, so the
    // message below must take its text from made_out.
    auto made_err = made_out ? make_pipe() : Result<Pipe, std::string>{};
    if (!made_out || !made_err) {
      return failed(ProcessError::Kind::StartFailed,
                    "cannot make a pipe: " + (made_out ? made_err.error() : made_out.error()));
    }
    out = std::move(*made_out);
    err = std::move(*made_err);
  }
  if (!prepare_spawn(setup, request.capture_output ? &out : nullptr,
                     request.capture_output ? &err : nullptr, POSIX_SPAWN_SETPGROUP)) {
    return failed(ProcessError::Kind::StartFailed, "cannot prepare the start");
  }
  SpawnArguments arguments(program, request);
  pid_t pid = 0;
  // posix_spawn() returns its error number instead of setting errno, hence errno_text(spawned)
  // below.
  const int spawned = ::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(),
                                    arguments.argv.data(), arguments.envp.data());
  if (spawned != 0) {
    return failed(ProcessError::Kind::StartFailed,
                  "cannot start " + program + ": " + errno_text(spawned));
  }
  // From here the destructor kills and reaps the child on a return that has not reaped it.
  RunningChild child(pid);
  // The child has its own copies by now. While a write end stayed open here, the reads could not
  // come to end of file.
  out.write.reset();
  err.write.reset();
  // drain() needs this, as a blocking read of an empty pipe could outlast the deadline. Set on the
  // read ends alone, it leaves the child's streams blocking.
  for (UniqueFd* fd : {&out.read, &err.read}) {
    if (*fd) ::fcntl(fd->get(), F_SETFL, ::fcntl(fd->get(), F_GETFL) | O_NONBLOCK);
  }
  // Readable once the child has ended; without it, short polls look again.
  const UniqueFd exited = open_pidfd(pid);

  ProcessResult result;
  // Measured on the steady clock, so setting the system time does not move the deadline.
  const auto deadline = Clock::now() + request.timeout;
  for (;;) {
    // Comes before the deadline check, so a child found to have ended counts as finished even when
    // the time is up.
    if (!child.reap(WNOHANG)) {
      return failed(ProcessError::Kind::WaitFailed,
                    "cannot wait for " + program + ": " + errno_text(errno));
    }
    if (child.reaped()) break;
    // The cast drops fractions, so less than one whole millisecond left counts as time up.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      // The kill comes before the blocking wait, which would otherwise last as long as the
      // program.
      child.kill_group();
      (void)child.reap(0);
      return failed(ProcessError::Kind::TimedOut, program + " did not end within " +
                                                      std::to_string(request.timeout.count()) +
                                                      " ms and was killed");
    }
    // Room for the pidfd and two read ends. A closed pipe is left out and takes no slot.
    pollfd waits[3];
    nfds_t count = 0;
    if (exited) waits[count++] = pollfd{exited.get(), POLLIN, 0};
    if (out.read) waits[count++] = pollfd{out.read.get(), POLLIN, 0};
    if (err.read) waits[count++] = pollfd{err.read.get(), POLLIN, 0};
    // With a pidfd the child's end wakes the poll, so it may last up to 1000 ms; without one it
    // lasts 10. The time left caps both: with 4 ms to go, it waits 4.
    const int slice = exited ? static_cast<int>(std::min<long long>(left, 1000)) : 10;
    if (::poll(waits, count, std::min<int>(slice, static_cast<int>(left))) < 0 && errno != EINTR) {
      return failed(ProcessError::Kind::WaitFailed,
                    "cannot wait for " + program + ": " + errno_text(errno));
    }
    // Both pipes are tried whichever one woke the poll, since reading an empty one returns at
    // once.
    if (out.read) drain(out.read, result.output, request.output_limit);
    if (err.read) drain(err.read, result.errors, request.output_limit);
  }
  // What it wrote before it ended; a descendant keeping the pipe open is not waited for.
  if (out.read) drain(out.read, result.output, request.output_limit);
  if (err.read) drain(err.read, result.errors, request.output_limit);
  const int status = child.status();
  // The status holds an exit code or a signal: exit(3) gives exit_code 3, and a kill by signal 9
  // gives signal 9 and no exit code.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

// No RunningChild is made here, because its destructor would kill the program on return.
Result<pid_t, ProcessError> start_detached_process(const ProcessRequest& request) {
  const std::string program = request.program.native();
  SpawnSetup setup;
  // ok() is tested first, so prepare_spawn() does not touch an object whose init failed.
  if (!setup.ok() || !prepare_spawn(setup, nullptr, nullptr, POSIX_SPAWN_SETSID)) {
    return std::unexpected(
        ProcessError{ProcessError::Kind::StartFailed, "cannot prepare the start"});
  }
  SpawnArguments arguments(program, request);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(),
                                    arguments.argv.data(), arguments.envp.data());
  if (spawned != 0) {
    return std::unexpected(ProcessError{ProcessError::Kind::StartFailed,
                                        "cannot start " + program + ": " + errno_text(spawned)});
  }
  return pid;
}

// The lists are taken by value, which gives writable strings that last through the spawn call.
Result<pid_t, std::string> start_keeping_streams(const std::string& program,
                                                 std::vector<std::string> arguments,
                                                 std::vector<std::string> environment,
                                                 ProgramLookUp look_up) {
  SpawnSetup setup;
  if (!setup.ok() ||
      ::posix_spawn_file_actions_addclosefrom_np(setup.actions(), STDERR_FILENO + 1) != 0) {
    return std::unexpected(program + ": cannot prepare the start");
  }
  std::vector<char*> argv;
  for (std::string& text : arguments) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& text : environment) envp.push_back(text.data());
  envp.push_back(nullptr);
  const auto spawn = look_up == ProgramLookUp::OnPath ? ::posix_spawnp : ::posix_spawn;
  pid_t pid = 0;
  const int spawned =
      spawn(&pid, program.c_str(), setup.actions(), setup.attributes(), argv.data(), envp.data());
  if (spawned != 0) return std::unexpected(program + ": " + errno_text(spawned));
  return pid;
}

std::optional<std::filesystem::path> find_program_on_path(std::string_view name,
                                                          std::string_view path_value) {
  // A name with a slash could lead out of the folder it is joined to, as "../tool" would.
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  std::size_t start = 0;
  // For "/a:/b", of size 5, start goes 0, 3, 6 and the loop ends. It moves on before the checks
  // below, so a skipped entry is not read twice.
  while (start <= path_value.size()) {
    std::size_t end = path_value.find(':', start);
    if (end == std::string_view::npos) end = path_value.size();
    const std::string_view folder = path_value.substr(start, end - start);
    start = end + 1;
    if (folder.empty() || folder.front() != '/') continue;
    std::filesystem::path candidate = std::filesystem::path(folder) / name;
    struct stat info {};
    // stat() follows symbolic links, so a link to a regular file counts. The type is tested
    // because a folder can pass X_OK as well.
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace tovanel
