#include "imaging/large_pages.hpp"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace tovanel {

namespace {

void* map_populated(std::size_t bytes) {
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  return memory;
}

}  // namespace

void* map_large_pages(std::size_t bytes) {
  if (bytes < kHugePageBytes) return map_populated(bytes);
  // Mapped with room to slide to the boundary, the ends beyond it given back.
  const std::size_t reserved = bytes + kHugePageBytes;
  void* mapped =
      ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  auto* begin = static_cast<std::uint8_t*>(mapped);
  const auto address = reinterpret_cast<std::uintptr_t>(begin);
  auto* aligned = begin + ((kHugePageBytes - address % kHugePageBytes) % kHugePageBytes);
  auto* end = begin + reserved;
  if (aligned > begin) ::munmap(begin, static_cast<std::size_t>(aligned - begin));
  // munmap takes whole pages: the tail begins at the page after the buffer.
  constexpr std::size_t kPage = 4096;
  auto* tail = aligned + (bytes + kPage - 1) / kPage * kPage;
  if (tail < end) ::munmap(tail, static_cast<std::size_t>(end - tail));
  // Advice only: without huge pages both calls may fail, and the pages then
  // come on first touch as they would anyway.
  ::madvise(aligned, bytes, MADV_HUGEPAGE);
  ::madvise(aligned, bytes, MADV_POPULATE_WRITE);
  return aligned;
}

void unmap_large_pages(void* memory, std::size_t bytes) noexcept {
  if (memory != nullptr) ::munmap(memory, bytes);
}

LargePageBuffer::LargePageBuffer(std::size_t bytes)
    : data_(bytes == 0 ? nullptr : static_cast<std::uint8_t*>(map_large_pages(bytes))),
      size_(bytes) {}

LargePageBuffer::LargePageBuffer(LargePageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

LargePageBuffer& LargePageBuffer::operator=(LargePageBuffer&& other) noexcept {
  if (this != &other) {
    unmap_large_pages(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

LargePageBuffer::~LargePageBuffer() {
  unmap_large_pages(data_, size_);
}

}  // namespace tovanel
