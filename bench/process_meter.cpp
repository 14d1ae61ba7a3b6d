// Runs one program to its end and prints what it cost as a whole process:
// "<cpu ms> <wall ms> <peak resident bytes>". The benchmarks start their
// anchors and their own drivers through it, so that every figure is taken the
// same way, and a child's peak is its own: a child forked from a large parent
// counts the parent's pages as its own until it starts its program, so this
// program stays small.
//
//   process_meter program [arguments...]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: process_meter program [arguments...]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    // The program's own output is not the meter's.
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) ::dup2(quiet, STDOUT_FILENO);
    ::execv(argv[1], argv + 1);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return 1;
  const auto end = std::chrono::steady_clock::now();
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  std::printf("%.3f %.3f %ld\n", ms(usage.ru_utime) + ms(usage.ru_stime),
              std::chrono::duration<double, std::milli>(end - start).count(),
              usage.ru_maxrss * 1024L);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
