#pragma once
// The most heap memory a piece of work holds at once, above what was held
// when it began: taken at every allocation under the address sanitizer (its
// hooks), else sampled from the allocator while the work runs, so that memory
// freed on the way does not count, whatever the allocator (or the sanitizer's
// quarantine) keeps of it afterwards.
#include <cstdint>
#include <functional>
#include <optional>

namespace tovanel::testing {

std::uint64_t heap_peak_growth(const std::function<void()>& work);

// The most resident memory the process held while `work` ran, above what it
// held when it began, from the kernel's own high-water mark (set back to the
// current size first): it sees mapped memory as well as the heap, and needs
// no sampling. None when the mark cannot be set back.
std::optional<std::uint64_t> resident_peak_growth(const std::function<void()>& work);

}  // namespace tovanel::testing
