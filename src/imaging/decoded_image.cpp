/*
 * Supplies the storage behind pixel buffers and the sample facts of each layout. Small buffers
 * come from the heap and large ones from page mappings, with the byte count alone deciding which.
 * No record is kept of the choice, so a buffer must be freed with the same count it was allocated
 * with.
 */
#include "imaging/decoded_image.hpp"

#include "imaging/large_pages.hpp"

namespace tovanel {

namespace {

// Below this, the ordinary heap serves better.
constexpr std::size_t kMappedPixelBytes = std::size_t{1} << 20;

}  // namespace

void* allocate_pixel_memory(std::size_t bytes) {
  // The limit itself is mapped: 1048575 bytes come from the heap, 1048576 from a mapping.
  if (bytes < kMappedPixelBytes) return ::operator new(bytes);
  return map_large_pages(bytes);
}

void free_pixel_memory(void* memory, std::size_t bytes) noexcept {
  if (memory == nullptr) return;
  // Must mirror the test in allocate_pixel_memory, or memory would go back to the wrong allocator.
  if (bytes < kMappedPixelBytes) {
    ::operator delete(memory);
  } else {
    unmap_large_pages(memory, bytes);
  }
}

unsigned channel_count(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::Gray8:
    case PixelLayout::Gray16:
      return 1;
    case PixelLayout::GrayAlpha8:
    case PixelLayout::GrayAlpha16:
      return 2;
    case PixelLayout::Rgb8:
    case PixelLayout::Rgb16:
    case PixelLayout::Rgb32F:
      return 3;
    case PixelLayout::Rgba8:
    case PixelLayout::Rgba16:
    case PixelLayout::Rgba32F:
      return 4;
  }
  // Reached only by a value outside the enumeration; the switch has no default, so compilers can
  // warn when a new layout is left out.
  return 4;
}

unsigned bytes_per_channel(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::Gray8:
    case PixelLayout::GrayAlpha8:
    case PixelLayout::Rgb8:
    case PixelLayout::Rgba8:
      return 1;
    case PixelLayout::Gray16:
    case PixelLayout::GrayAlpha16:
    case PixelLayout::Rgb16:
    case PixelLayout::Rgba16:
      return 2;
    case PixelLayout::Rgb32F:
    case PixelLayout::Rgba32F:
      return 4;
  }
  return 1;
}

}  // namespace tovanel
