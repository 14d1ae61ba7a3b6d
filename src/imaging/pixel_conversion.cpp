/*
 * Converts decoded pixels to 8-bit samples and to other channel counts, over a whole picture, one
 * row or a spaced run of pixels. Each path reads its samples through sample_8 or copies bytes that
 * need no change. Where channels may change, picked_channel first fills a small table that names
 * the source channel of each output channel, and the pixel loop then only follows that table.
 * Whole pictures go through convert, which spreads its rows over parallel_rows; the row and run
 * functions write to the caller's buffer and check no bounds.
 */
#include "imaging/pixel_conversion.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/parallel_rows.hpp"

namespace tovanel {

PixelLayout eight_bit_layout(unsigned channels) {
  static constexpr PixelLayout kLayouts[] = {PixelLayout::Gray8, PixelLayout::GrayAlpha8,
                                             PixelLayout::Rgb8, PixelLayout::Rgba8};
  // Counts outside the table are pulled to its ends: 0 gives Gray8 and 5 gives Rgba8.
  return kLayouts[std::clamp(channels, 1u, 4u) - 1];
}

namespace {

// Sample `index` of the row-major sample array, as 0..255.
std::uint8_t sample_8(const DecodedImage& image, std::size_t index) {
  switch (bytes_per_channel(image.layout)) {
    case 1:
      return std::to_integer<std::uint8_t>(image.pixels[index]);
    case 2: {
      std::uint16_t value = 0;
      // The pixels are a plain byte array, so memcpy reads the wider sample without relying on
      // alignment or breaking aliasing rules.
      std::memcpy(&value, image.pixels.data() + index * 2, 2);
      // Adding 32767, half the divisor, rounds to the nearest: 32768 * 255 + 32767 is 8388607, and
      // dividing by 65535 gives 128. The largest sum, 16744192, fits in 32 bits.
      return static_cast<std::uint8_t>((std::uint32_t{value} * 255 + 32767) / 65535);
    }
    default: {
      float value = 0;
      std::memcpy(&value, image.pixels.data() + index * 4, 4);
      // The negated test matters: a NaN fails every comparison, so it ends here as 0 and never
      // reaches lround.
      if (!(value > 0.0f)) return 0;  // NaN too
      return static_cast<std::uint8_t>(std::lround(std::min(value, 1.0f) * 255.0f));
    }
  }
}

// The source channel an 8-bit output channel copies, or -1 for an opaque alpha.
int picked_channel(unsigned out_channel, unsigned out_channels, unsigned in_channels) {
  // Alpha is the last channel of the two- and four-channel layouts. From grey with alpha to RGBA
  // the picks are 0, 0, 0, 1; from RGB to RGBA they are 0, 1, 2, -1.
  const bool in_alpha = in_channels == 2 || in_channels == 4;
  const bool out_alpha = out_channels == 2 || out_channels == 4;
  if (out_alpha && out_channel == out_channels - 1) {
    return in_alpha ? static_cast<int>(in_channels) - 1 : -1;
  }
  if (in_channels <= 2) return 0;  // grey: its one value channel
  if (out_channels <= 2) return static_cast<int>(std::min(out_channel, 2u));
  return static_cast<int>(out_channel);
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
  // The picks are the same for every pixel, so they are settled once before the rows are shared
  // out.
  for (unsigned c = 0; c < out_channels; ++c) from[c] = pick(c, in_channels);
  const std::size_t row = image.width;
  const bool bytes = bytes_per_channel(image.layout) == 1;
  // Each row writes only its own bytes of out.pixels, which has its full size by now, so the bands
  // need no lock.
  parallel_rows(image.height, [&](std::size_t begin, std::size_t end) {
    for (std::size_t p = begin * row; p < end * row; ++p) {
      for (unsigned c = 0; c < out_channels; ++c) {
        const std::size_t index = p * in_channels + from[c];
        // The test for a negative pick comes first, since index means nothing for an opaque alpha
        // and must not be used to read.
        const std::uint8_t value = from[c] < 0 ? 255
                                   : bytes     ? std::to_integer<std::uint8_t>(image.pixels[index])
                                               : sample_8(image, index);
        out.pixels[p * out_channels + c] = static_cast<std::byte>(value);
      }
    }
  });
  return out;
}

}  // namespace

DecodedImage narrow_to_8_bits(const DecodedImage& image) {
  return convert(image, channel_count(image.layout),
                 [](unsigned c, unsigned in) { return picked_channel(c, in, in); });
}

void narrow_row_to_8_bits(const DecodedImage& image, std::uint32_t y, std::uint8_t* out) {
  const std::size_t samples = std::size_t{image.width} * channel_count(image.layout);
  const std::size_t first = std::size_t{y} * samples;
  for (std::size_t i = 0; i < samples; ++i) out[i] = sample_8(image, first + i);
}

void convert_pixel_run(const DecodedImage& image, std::size_t first, std::ptrdiff_t step,
                       std::size_t count, PixelLayout target, std::uint8_t* out) {
  const std::size_t bpp = bytes_per_pixel(image.layout);
  // The same layout is copied whole, so 16-bit and floating-point samples keep their depth here; a
  // different target is taken to have 8-bit samples.
  if (target == image.layout) {
    const std::byte* from = image.pixels.data() + first * bpp;
    for (std::size_t i = 0; i < count; ++i, out += bpp, from += step * std::ptrdiff_t(bpp)) {
      std::memcpy(out, from, bpp);
    }
    return;
  }
  const unsigned in_channels = channel_count(image.layout);
  const unsigned out_channels = channel_count(target);
  int from[4];
  for (unsigned c = 0; c < out_channels; ++c)
    from[c] = picked_channel(c, out_channels, in_channels);
  // The index is signed so that a negative step can walk back: first 9, step -3 and count 3 read
  // pixels 9, 6 and 3. The caller must keep the whole run inside the picture.
  std::ptrdiff_t pixel = static_cast<std::ptrdiff_t>(first);
  for (std::size_t i = 0; i < count; ++i, pixel += step) {
    for (unsigned c = 0; c < out_channels; ++c, ++out) {
      *out = from[c] < 0 ? 255 : sample_8(image, std::size_t(pixel) * in_channels + from[c]);
    }
  }
}

DecodedImage to_rgb8(const DecodedImage& image) {
  return convert(image, 3, [](unsigned c, unsigned in) { return picked_channel(c, 3, in); });
}

DecodedImage to_rgba8(const DecodedImage& image) {
  return convert(image, 4, [](unsigned c, unsigned in) { return picked_channel(c, 4, in); });
}

}  // namespace tovanel
