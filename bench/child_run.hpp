#pragma once
// The benchmarks' child runs: a measurement made in a fresh run of the
// benchmark itself, so that what the parent set up (test photos, fakes holding
// every body) does not count in its memory.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

}  // namespace tovanel::bench
