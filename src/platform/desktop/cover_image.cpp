/*
 * Converts a decoded picture to 8-bit RGB and fits it to a rectangle. cover_rgb has to_rgb convert
 * the whole source first, then resamples those bytes, so the layout matters only during
 * conversion. One scale serves both axes and also picks the method: below 1 each output pixel
 * averages a block of source pixels, otherwise it blends four neighbours. Zero sizes and pixel
 * buffers that are too short are caught before any pixel is read.
 */
#include "platform/desktop/cover_image.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tovanel {

namespace {

// Brings one channel to 0..1 whatever its width. The wider types go through memcpy because a
// channel inside a byte buffer need not be aligned for them.
double sample(const std::byte* at, PixelLayout layout) {
  switch (bytes_per_channel(layout)) {
    case 1:
      return static_cast<double>(std::to_integer<std::uint8_t>(*at)) / 255.0;
    case 2: {
      std::uint16_t value;
      std::memcpy(&value, at, sizeof value);
      return static_cast<double>(value) / 65535.0;
    }
    default: {
      float value;
      std::memcpy(&value, at, sizeof value);
      // NaN would pass through the clamp and reach the rounding in to_byte, so anything not finite
      // becomes 0 here.
      return std::isfinite(value) ? std::clamp(static_cast<double>(value), 0.0, 1.0) : 0.0;
    }
  }
}

// Rounds to the nearest step instead of truncating: 0.5 gives 127.5 and becomes 128.
std::uint8_t to_byte(double value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

}  // namespace

RgbImage to_rgb(const DecodedImage& image) {
  RgbImage out{image.width, image.height, {}};
  const std::size_t count = std::size_t{image.width} * image.height;
  out.pixels.resize(count * 3);
  const unsigned channels = channel_count(image.layout);
  const unsigned step = bytes_per_channel(image.layout);
  // With two or four channels the last one is alpha; with one or two, channel 0 is gray and is
  // read for red, green and blue alike.
  const bool has_alpha = channels == 2 || channels == 4;
  const bool gray = channels <= 2;
  // Bytes already in the output's form are copied as they are. An Rgb8 buffer that is too short
  // falls through to the size check below and gives black.
  if (image.layout == PixelLayout::Rgb8 && image.pixels.size() >= count * 3) {
    std::memcpy(out.pixels.data(), image.pixels.data(), count * 3);
    return out;
  }
  if (image.pixels.size() < count * channels * step)
    return RgbImage{image.width, image.height, std::vector<std::uint8_t>(count * 3, 0)};
  for (std::size_t i = 0; i < count; ++i) {
    const std::byte* pixel = image.pixels.data() + i * channels * step;
    const double alpha = has_alpha ? sample(pixel + (channels - 1) * step, image.layout) : 1.0;
    for (unsigned c = 0; c < 3; ++c) {
      const double value = sample(pixel + (gray ? 0 : c) * step, image.layout);
      // Over black, blending is just a multiplication: value 0.8 at alpha 0.5 gives 0.4, stored as
      // 102.
      out.pixels[i * 3 + c] = to_byte(value * alpha);
    }
  }
  return out;
}

RgbImage cover_rgb(const DecodedImage& image, std::uint32_t width, std::uint32_t height) {
  if (image.width == 0 || image.height == 0 || width == 0 || height == 0) {
    return RgbImage{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3, 0)};
  }
  // A picture made for the monitor, as the wallpaper renders are, is only
  // converted.
  if (image.width == width && image.height == height) return to_rgb(image);
  RgbImage source = to_rgb(image);
  RgbImage out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3, 0)};

  // The larger ratio covers both axes. For 4000x3000 onto 1920x1080 the ratios are 0.48 and 0.36,
  // so 0.48 wins: 2250 source rows show, and y0 is 375, cutting the same amount from top and
  // bottom.
  const double scale = std::max(static_cast<double>(width) / image.width,
                                static_cast<double>(height) / image.height);
  // The part of the source that shows, in source pixels.
  const double x0 = (image.width - width / scale) / 2.0;
  const double y0 = (image.height - height / scale) / 2.0;
  const auto at = [&](std::uint32_t x, std::uint32_t y) {
    return source.pixels.data() + (std::size_t{y} * source.width + x) * 3;
  };
  // Clamps before the cast, since converting a negative double to an unsigned type is undefined.
  // `size` must be above 0, which the check at the top ensures.
  const auto clamp_index = [](double value, std::uint32_t size) {
    return static_cast<std::uint32_t>(std::clamp(value, 0.0, static_cast<double>(size - 1)));
  };

  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = out.pixels.data() + std::size_t{y} * width * 3;
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* pixel = row + std::size_t{x} * 3;
      if (scale < 1.0) {
        // Each output pixel averages the source pixels it covers.
        const auto left = clamp_index(std::floor(x0 + x / scale), image.width);
        // At least one column is kept, so the pixel count divided by below is never 0; the upper
        // limit stops rounding from reaching past the last column.
        const auto right = std::max(
            left + 1,
            std::min(image.width, static_cast<std::uint32_t>(std::ceil(x0 + (x + 1) / scale))));
        const auto top = clamp_index(std::floor(y0 + y / scale), image.height);
        const auto bottom = std::max(
            top + 1,
            std::min(image.height, static_cast<std::uint32_t>(std::ceil(y0 + (y + 1) / scale))));
        std::uint64_t sums[3] = {0, 0, 0};
        for (std::uint32_t sy = top; sy < bottom; ++sy) {
          for (std::uint32_t sx = left; sx < right; ++sx) {
            const std::uint8_t* s = at(sx, sy);
            for (int c = 0; c < 3; ++c) sums[c] += s[c];
          }
        }
        const std::uint64_t n = std::uint64_t{right - left} * (bottom - top);
        // Adding half the count rounds to nearest: a sum of 5 over 2 pixels gives 3, not 2.
        for (int c = 0; c < 3; ++c) pixel[c] = static_cast<std::uint8_t>((sums[c] + n / 2) / n);
      } else {
        // Works from pixel centres. At scale 2 with x0 0, output x 1 maps to 1.5 / 2 - 0.5 = 0.25,
        // a quarter of the way from column 0 to column 1; x 0 maps to -0.25 and is clamped to 0.
        const double u = std::clamp(x0 + (x + 0.5) / scale - 0.5, 0.0, image.width - 1.0);
        const double v = std::clamp(y0 + (y + 0.5) / scale - 0.5, 0.0, image.height - 1.0);
        const auto u0 = static_cast<std::uint32_t>(u);
        const auto v0 = static_cast<std::uint32_t>(v);
        // On the last column or row the neighbour is the pixel itself, so the edge repeats.
        const auto u1 = std::min(u0 + 1, image.width - 1);
        const auto v1 = std::min(v0 + 1, image.height - 1);
        const double fu = u - u0;
        const double fv = v - v0;
        for (int c = 0; c < 3; ++c) {
          const double top_mix = at(u0, v0)[c] * (1 - fu) + at(u1, v0)[c] * fu;
          const double bottom_mix = at(u0, v1)[c] * (1 - fu) + at(u1, v1)[c] * fu;
          pixel[c] = static_cast<std::uint8_t>(std::lround(top_mix * (1 - fv) + bottom_mix * fv));
        }
      }
    }
  }
  return out;
}

}  // namespace tovanel
