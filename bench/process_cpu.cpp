// Prints the CPU time each named process has used so far, in nanoseconds, as
// the scheduler counts it: "<pid> <ns>" a line, for each that is still there.
// Its threads that have ended count too, which /proc only gives in 10-ms ticks.
//
//   process_cpu pid [pid...]
#include <ctime>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: process_cpu pid [pid...]\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    const long pid = std::strtol(argv[i], nullptr, 10);
    clockid_t clock{};
    timespec used{};
    if (pid <= 0 || ::clock_getcpuclockid(static_cast<pid_t>(pid), &clock) != 0 ||
        ::clock_gettime(clock, &used) != 0) {
      continue;
    }
    std::printf("%ld %lld\n", pid,
                static_cast<long long>(used.tv_sec) * 1000000000LL + used.tv_nsec);
  }
  return 0;
}
