#include "imaging/pixel_conversion.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/parallel_rows.hpp"

namespace tovanel {

namespace {

PixelLayout eight_bit_layout(unsigned channels) {
  static constexpr PixelLayout kLayouts[] = {PixelLayout::Gray8, PixelLayout::GrayAlpha8,
                                             PixelLayout::Rgb8, PixelLayout::Rgba8};
  return kLayouts[channels - 1];
}

// Sample `index` of the row-major sample array, as 0..255.
std::uint8_t sample_8(const DecodedImage& image, std::size_t index) {
  switch (bytes_per_channel(image.layout)) {
    case 1:
      return std::to_integer<std::uint8_t>(image.pixels[index]);
    case 2: {
      std::uint16_t value = 0;
      std::memcpy(&value, image.pixels.data() + index * 2, 2);
      return static_cast<std::uint8_t>((std::uint32_t{value} * 255 + 32767) / 65535);
    }
    default: {
      float value = 0;
      std::memcpy(&value, image.pixels.data() + index * 4, 4);
      if (!(value > 0.0f)) return 0;  // NaN too
      return static_cast<std::uint8_t>(std::lround(std::min(value, 1.0f) * 255.0f));
    }
  }
}

// Builds an 8-bit picture of `out_channels` channels; `pick` maps an output
// channel to the source channel it copies, or -1 for an opaque alpha.
template <class Pick>
DecodedImage convert(const DecodedImage& image, unsigned out_channels, Pick pick) {
  const unsigned in_channels = channel_count(image.layout);
  DecodedImage out;
  out.width = image.width;
  out.height = image.height;
  out.layout = eight_bit_layout(out_channels);
  const std::size_t pixels = std::size_t{image.width} * image.height;
  out.pixels.resize(pixels * out_channels);
  int from[4];
  for (unsigned c = 0; c < out_channels; ++c) from[c] = pick(c, in_channels);
  const std::size_t row = image.width;
  const bool bytes = bytes_per_channel(image.layout) == 1;
  parallel_rows(image.height, [&](std::size_t begin, std::size_t end) {
    for (std::size_t p = begin * row; p < end * row; ++p) {
      for (unsigned c = 0; c < out_channels; ++c) {
        const std::size_t index = p * in_channels + from[c];
        const std::uint8_t value = from[c] < 0 ? 255
                                   : bytes     ? std::to_integer<std::uint8_t>(image.pixels[index])
                                               : sample_8(image, index);
        out.pixels[p * out_channels + c] = static_cast<std::byte>(value);
      }
    }
  });
  return out;
}

bool has_alpha(unsigned channels) {
  return channels == 2 || channels == 4;
}

}  // namespace

DecodedImage narrow_to_8_bits(const DecodedImage& image) {
  return convert(image, channel_count(image.layout),
                 [](unsigned c, unsigned) { return static_cast<int>(c); });
}

DecodedImage to_rgb8(const DecodedImage& image) {
  return convert(image, 3, [](unsigned c, unsigned in) {
    return in <= 2 ? 0 : static_cast<int>(c);  // grey: its one value channel
  });
}

DecodedImage to_rgba8(const DecodedImage& image) {
  return convert(image, 4, [](unsigned c, unsigned in) {
    if (c == 3) return has_alpha(in) ? static_cast<int>(in) - 1 : -1;
    return in <= 2 ? 0 : static_cast<int>(c);
  });
}

}  // namespace tovanel
