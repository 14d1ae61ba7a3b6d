#include "support/heap_peak.hpp"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count of the bytes held, its quarantine left out, and
// its hooks on every allocation; g++ ships the runtime but not the header
// that declares them.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*,
                                                                  std::size_t),
                                                         void (*)(const volatile void*));
#endif

namespace tovanel::testing {

namespace {

std::uint64_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

void raise_to(std::atomic<std::uint64_t>& peak, std::uint64_t now) {
  std::uint64_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's hooks are plain functions: what they raise lives here.
std::atomic<std::uint64_t> hooked_peak{0};

void on_allocation(const volatile void*, std::size_t) {
  raise_to(hooked_peak, heap_in_use());
}
#endif

}  // namespace

std::uint64_t heap_peak_growth(const std::function<void()>& work) {
  const std::uint64_t start = heap_in_use();
#if defined(__SANITIZE_ADDRESS__)
  // Every allocation raises the peak as it happens: nothing is missed however
  // the work's threads are scheduled.
  static const bool hooked = [] {
    return __sanitizer_install_malloc_and_free_hooks(on_allocation, nullptr) != 0;
  }();
  if (hooked) {
    hooked_peak = start;
    work();
    const std::uint64_t high = std::max(hooked_peak.load(), heap_in_use());
    return high > start ? high - start : 0;
  }
#endif
  // Without those hooks the allocator's figures are sampled while the work runs.
  std::atomic<bool> done{false};
  std::atomic<std::uint64_t> peak{start};
  std::thread sampler([&] {
    while (!done.load()) {
      raise_to(peak, heap_in_use());
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  work();
  done = true;
  sampler.join();
  const std::uint64_t high = std::max(peak.load(), heap_in_use());
  return high > start ? high - start : 0;
}

namespace {

// VmHWM of /proc/self/status in bytes, or none.
std::optional<std::uint64_t> resident_high_water() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> resident_peak_growth(const std::function<void()>& work) {
  {
    // "5" sets the high-water mark back to the resident size.
    std::ofstream clear("/proc/self/clear_refs");
    if (!(clear << "5" << std::flush)) return std::nullopt;
  }
  const auto start = resident_high_water();
  work();
  const auto high = resident_high_water();
  if (!start || !high) return std::nullopt;
  return *high > *start ? *high - *start : 0;
}

}  // namespace tovanel::testing
