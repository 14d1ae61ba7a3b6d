#pragma once
// Splits rows [0, count) into one contiguous block per hardware thread and
// runs `body(begin, end)` on each, the first block on the calling thread.
// Blocks never overlap, so a body that writes only its own rows gives the
// same result however many threads run.
#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace tovanel {

// Rows below which another thread costs more than it saves.
inline constexpr std::size_t kMinRowsPerThread = 64;

inline std::size_t row_threads(std::size_t count) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(count / kMinRowsPerThread, 1, cores);
}

template <class Body>
void parallel_rows(std::size_t count, Body&& body, std::size_t threads = 0) {
  if (count == 0) return;
  if (threads == 0) threads = row_threads(count);
  threads = std::min(threads, count);
  const std::size_t block = (count + threads - 1) / threads;
  std::vector<std::jthread> workers;
  workers.reserve(threads - 1);
  for (std::size_t begin = block; begin < count; begin += block) {
    workers.emplace_back(
        [&body, begin, end = std::min(count, begin + block)] { body(begin, end); });
  }
  body(std::size_t{0}, std::min(count, block));
}

}  // namespace tovanel
