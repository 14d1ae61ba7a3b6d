#pragma once
// Pictures made in memory for tests: bytes from a function of their place,
// one pixel repeated, and a reader of one pixel.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "imaging/decoded_image.hpp"

namespace tovanel::testing {

// Where a byte of a picture stands. `channel` counts the bytes within the
// pixel, so it is the channel itself for 8-bit layouts; `index` is the byte's
// place in the whole buffer.
struct SamplePlace {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  unsigned channel = 0;
  std::size_t index = 0;
};

// A `width` x `height` picture of `layout` whose every byte is
// `sample(place)`, asked for once a byte in buffer order (so a sample may
// carry state from one byte to the next).
template <class Sample>
DecodedImage image_of(PixelLayout layout, std::uint32_t width, std::uint32_t height,
                      Sample&& sample) {
  DecodedImage image;
  image.width = width;
  image.height = height;
  image.layout = layout;
  const unsigned bytes = bytes_per_pixel(layout);
  image.pixels.resize(std::size_t{width} * height * bytes);
  SamplePlace place;
  for (place.y = 0; place.y < height; ++place.y) {
    for (place.x = 0; place.x < width; ++place.x) {
      for (place.channel = 0; place.channel < bytes; ++place.channel, ++place.index) {
        image.pixels[place.index] = static_cast<std::byte>(sample(std::as_const(place)));
      }
    }
  }
  return image;
}

// Throws std::logic_error unless `bytes` is the size of one pixel of `layout`:
// a reader or filler of the wrong size would walk the buffer at the wrong
// stride and check pixels nobody meant.
void check_pixel_size(PixelLayout layout, std::size_t bytes);

// Every byte `value`.
DecodedImage filled_image(PixelLayout layout, std::uint32_t width, std::uint32_t height,
                          std::uint8_t value);

// Every pixel the bytes of `pixel`, which holds one pixel of `layout`.
DecodedImage filled_image(PixelLayout layout, std::uint32_t width, std::uint32_t height,
                          std::span<const std::uint8_t> pixel);

// The bytes of the pixel at (x, y); `Bytes` must be the layout's pixel size.
template <std::size_t Bytes>
std::array<std::uint8_t, Bytes> pixel_at(const DecodedImage& image, std::uint32_t x,
                                         std::uint32_t y) {
  check_pixel_size(image.layout, Bytes);
  const std::size_t start = (std::size_t{y} * image.width + x) * Bytes;
  std::array<std::uint8_t, Bytes> out;
  for (std::size_t i = 0; i < Bytes; ++i)
    out[i] = std::to_integer<std::uint8_t>(image.pixels[start + i]);
  return out;
}

}  // namespace tovanel::testing
