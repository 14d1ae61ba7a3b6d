#pragma once
// The benchmarks' child runs: a measurement made in a fresh process, so that
// what the parent set up (test photos, fakes holding every body) does not
// count, and the anchors and the project's own work are each timed as whole
// processes in the same way.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/process_run.hpp"

namespace tovanel::bench {

// A figure of this process's /proc/self/status in bytes, -1 when it is absent.
inline long status_bytes(std::string_view key) {
  std::ifstream status("/proc/self/status");
  const std::string prefix = std::string(key) + ":";
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(prefix)) return std::stol(line.substr(prefix.size())) * 1024;
  }
  return -1;
}

// The highest resident memory of this process so far.
inline long peak_bytes() {
  return status_bytes("VmHWM");
}

inline long resident_bytes() {
  return status_bytes("VmRSS");
}

// Runs `program` with only PATH set; true when it exits 0, its output in
// `output` when given.
inline bool run_program(const std::filesystem::path& program, std::vector<std::string> arguments,
                        std::string* output = nullptr,
                        std::chrono::seconds timeout = std::chrono::minutes(5)) {
  ProcessRequest request;
  request.program = program;
  request.arguments = std::move(arguments);
  request.timeout = timeout;
  request.capture_output = output != nullptr;
  if (const char* path = std::getenv("PATH")) request.environment = {std::string("PATH=") + path};
  const auto ran = run_process(request);
  if (!ran || ran->exit_code != 0) return false;
  if (output) *output = ran->output;
  return true;
}

// This benchmark run again with `arguments`, its output in `output`.
inline bool run_self(std::vector<std::string> arguments, std::string& output,
                     std::chrono::seconds timeout = std::chrono::minutes(5)) {
  return run_program("/proc/self/exe", std::move(arguments), &output, timeout);
}

// What one whole process cost.
struct ProcessCost {
  double wall_ms = 0;
  double cpu_ms = 0;  // user and system time of the process and its threads
  long peak_bytes = 0;
};

// Runs `program` (an argument list; PATH and `environment` only; its output
// to /dev/null) to its end through process_meter, which sits beside this
// benchmark. None when it could not start or did not exit 0.
inline std::optional<ProcessCost> measure_program(
    const std::filesystem::path& program, const std::vector<std::string>& arguments,
    const std::vector<std::string>& environment = {}) {
  const std::filesystem::path meter =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "process_meter";
  // The meter runs the program by its path: the benchmark's own, not a link.
  const std::filesystem::path target =
      program == "/proc/self/exe" ? std::filesystem::read_symlink("/proc/self/exe") : program;
  std::vector<std::string> argv{meter.string(), target.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> env(environment);
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int report[2];
  if (::pipe(report) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, report[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, report[0]);
  pid_t pid = 0;
  const int started = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(report[1]);
  if (started != 0) {
    ::close(report[0]);
    return std::nullopt;
  }
  std::string text;
  char chunk[256];
  for (ssize_t n; (n = ::read(report[0], chunk, sizeof chunk)) > 0;) text.append(chunk, n);
  ::close(report[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  ProcessCost cost;
  if (std::sscanf(text.c_str(), "%lf %lf %ld", &cost.cpu_ms, &cost.wall_ms, &cost.peak_bytes) !=
      3) {
    return std::nullopt;
  }
  return cost;
}

// The costs of one measure over the repeats.
struct CostSeries {
  std::vector<double> wall_ms;
  std::vector<double> cpu_ms;
  std::vector<double> peak_bytes;

  void add(const ProcessCost& cost) {
    wall_ms.push_back(cost.wall_ms);
    cpu_ms.push_back(cost.cpu_ms);
    peak_bytes.push_back(static_cast<double>(cost.peak_bytes));
  }
};

inline double median_of(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double min_of(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// "<label>: CPU min .. median .. ms, wall min .. median .. ms".
inline void print_costs(const char* label, const CostSeries& series) {
  std::printf("%-44s CPU min %7.1f median %7.1f ms   wall min %7.1f median %7.1f ms\n", label,
              min_of(series.cpu_ms), median_of(series.cpu_ms), min_of(series.wall_ms),
              median_of(series.wall_ms));
}

// The machine's load averages, to say how busy it was around a measurement.
inline std::string load_average() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// The closing line of a measure: "ratio X (target <= Y) what".
inline bool print_ratio(double ratio, const char* relation, double target, const char* what) {
  const bool met = std::string_view(relation) == "<=" ? ratio <= target : ratio >= target;
  std::printf("ratio %.2f (target %s %g) %s%s\n", ratio, relation, target, what,
              met ? "" : " MISSED");
  return met;
}

// The closing lines of a measure against its anchor: the ratio of their
// median wall times, then the ratio line of their median CPU times.
inline bool print_cpu_ratio(const CostSeries& ours, const CostSeries& anchor, const char* relation,
                            double target, const char* what) {
  std::printf("wall time ratio: %.2f\n", median_of(ours.wall_ms) / median_of(anchor.wall_ms));
  return print_ratio(median_of(ours.cpu_ms) / median_of(anchor.cpu_ms), relation, target, what);
}

}  // namespace tovanel::bench
