/*
 * Fills pictures by handing image_of a function of the byte's place, one that ignores the place
 * for a single value and one that picks by channel for a repeated pixel.
 */
#include "support/test_images.hpp"

#include <stdexcept>
#include <string>

namespace tovanel::testing {

void check_pixel_size(PixelLayout layout, std::size_t bytes) {
  if (bytes != bytes_per_pixel(layout)) {
    throw std::logic_error("a pixel of this layout has " + std::to_string(bytes_per_pixel(layout)) +
                           " bytes, not " + std::to_string(bytes));
  }
}

DecodedImage filled_image(PixelLayout layout, std::uint32_t width, std::uint32_t height,
                          std::uint8_t value) {
  return image_of(layout, width, height, [value](const SamplePlace&) { return value; });
}

DecodedImage filled_image(PixelLayout layout, std::uint32_t width, std::uint32_t height,
                          std::span<const std::uint8_t> pixel) {
  check_pixel_size(layout, pixel.size());
  // The channel runs up to the layout's pixel size, so the check above keeps this index inside the
  // span.
  return image_of(layout, width, height,
                  [pixel](const SamplePlace& place) { return pixel[place.channel]; });
}

}  // namespace tovanel::testing
