#pragma once
// Runs a piece of work in a forked child of the test, so that what it costs
// in memory is measured apart from the test process and its earlier peaks.
// Not how long it takes: that depends on the machine's load (bench/ holds the
// timings).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace tovanel::testing {

struct MeasuredRun {
  int result = -1;                // what the work returned
  std::uint64_t peak_growth = 0;  // highest resident memory, in bytes, above the child's start
};

// The child runs `work` only and ends without the test's exit handlers. None
// when it could not be started, crashed, or gave no report within `timeout`.
std::optional<MeasuredRun> run_measured(const std::function<int()>& work,
                                        std::chrono::seconds timeout = std::chrono::seconds(120));

}  // namespace tovanel::testing
