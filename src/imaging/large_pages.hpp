#pragma once
// Memory for big working buffers (decoded pictures, rows waiting in a render).
// From 2 MiB up it is mapped on a 2 MiB boundary and offered to the kernel's
// transparent huge pages, then filled in at once: touching fresh memory costs
// one page fault per 2 MiB instead of one per 4 KiB, and on some machines a
// fault costs tens of microseconds. Where huge pages are off, the advice does
// nothing and the pages are still filled in at once.
#include <cstddef>
#include <cstdint>

namespace tovanel {

// The size of one huge page, and the least a buffer must be to get one.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Mapped memory of `bytes` (more than 0), its pages present; aligned on
// kHugePageBytes when at least that large. Throws std::bad_alloc.
void* map_large_pages(std::size_t bytes);
// Memory from map_large_pages of the same `bytes`.
void unmap_large_pages(void* memory, std::size_t bytes) noexcept;

// One buffer of such memory, owned.
class LargePageBuffer {
 public:
  LargePageBuffer() = default;
  explicit LargePageBuffer(std::size_t bytes);
  LargePageBuffer(LargePageBuffer&& other) noexcept;
  LargePageBuffer& operator=(LargePageBuffer&& other) noexcept;
  LargePageBuffer(const LargePageBuffer&) = delete;
  LargePageBuffer& operator=(const LargePageBuffer&) = delete;
  ~LargePageBuffer();

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace tovanel
