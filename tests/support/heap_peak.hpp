#pragma once
// The most heap memory a piece of work holds at once, above what was held
// when it began: sampled from the allocator while the work runs, so that
// memory freed on the way does not count, whatever the allocator (or the
// address sanitizer's quarantine) keeps of it afterwards.
#include <cstdint>
#include <functional>

namespace tovanel::testing {

std::uint64_t heap_peak_growth(const std::function<void()>& work);

}  // namespace tovanel::testing
