#pragma once
// Pixels of one decoded image in the layout its format's decoder produced.
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/error_text.hpp"
#include "imaging/pixel_size.hpp"

namespace tovanel {

enum class PixelLayout {
  Gray8,
  GrayAlpha8,
  Rgb8,
  Rgba8,
  Gray16,
  GrayAlpha16,
  Rgb16,
  Rgba16,
  Rgb32F,
  Rgba32F,
};

// Channels per pixel (1 to 4).
unsigned channel_count(PixelLayout layout);
// Bytes per channel (1, 2 or 4).
unsigned bytes_per_channel(PixelLayout layout);
inline unsigned bytes_per_pixel(PixelLayout layout) {
  return channel_count(layout) * bytes_per_channel(layout);
}

// Most memory one decoded image may take, whatever its format; checked on
// the header, before decoding.
inline constexpr std::uint64_t kMaxDecodedImageBytes = std::uint64_t{512} << 20;

// Memory for decoded pixels. Large buffers are mapped with their pages
// already present (huge pages where the kernel gives them), which costs far
// less than faulting them in one by one as the decoder writes; elements are
// left uninitialised because the decoder writes every one of them.
void* allocate_pixel_memory(std::size_t bytes);
void free_pixel_memory(void* memory, std::size_t bytes) noexcept;

template <typename T>
struct PixelAllocator {
  using value_type = T;
  PixelAllocator() = default;
  template <typename U>
  PixelAllocator(const PixelAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(allocate_pixel_memory(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { free_pixel_memory(p, n * sizeof(T)); }
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const PixelAllocator&, const PixelAllocator&) { return true; }
};

using PixelBuffer = std::vector<std::byte, PixelAllocator<std::byte>>;

// Rows follow one another without padding; 16-bit and float samples are in
// the machine's byte order.
struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelLayout layout = PixelLayout::Rgba8;
  PixelBuffer pixels;  // width * height * bytes_per_pixel(layout)
};

// A failed decode: the message callers show or log, and the library's own
// error text when there is one.
struct DecodeError {
  std::string message;
  std::optional<std::string> cause;
};

}  // namespace tovanel
