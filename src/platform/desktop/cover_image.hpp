#pragma once
// Fitting a decoded picture to a monitor the way desktops "fill": scaled to
// cover the whole rectangle, centred, the overhang cut off.
#include <cstdint>
#include <vector>

#include "imaging/decoded_image.hpp"

namespace tovanel {

// 8-bit RGB, rows from the top without padding.
struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 3
};

// Any layout to 8-bit RGB; transparent parts are laid over black.
RgbImage to_rgb(const DecodedImage& image);

// `image` covering `width` x `height`: averaged when it shrinks, bilinear when
// it grows. An empty image gives black.
RgbImage cover_rgb(const DecodedImage& image, std::uint32_t width, std::uint32_t height);

}  // namespace tovanel
