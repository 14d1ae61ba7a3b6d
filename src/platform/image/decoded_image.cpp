/*
 * Maps each pixel layout to its channel count and sample size, whose product is the bytes per
 * pixel: Rgba16 has 4 channels of 2 bytes, so 8.
 */
#include "platform/image/decoded_image.hpp"

namespace tovanel {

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
  // Reached just for a value outside the enumeration. The switch has no default, so compilers can
  // warn when a new layout is not handled.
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
