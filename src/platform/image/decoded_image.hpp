#pragma once
// Pixels of one decoded image in the layout its format's decoder produced.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// Rows follow one another without padding; 16-bit and float samples are in
// the machine's byte order.
struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelLayout layout = PixelLayout::Rgba8;
  std::vector<std::byte> pixels;  // width * height * bytes_per_pixel(layout)
};

// A failed decode: the message callers show or log, and the library's own
// error text when there is one.
struct DecodeError {
  std::string message;
  std::optional<std::string> cause;
};

}  // namespace tovanel
