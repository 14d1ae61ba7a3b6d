/*
 * Darkens a blurred background and lays pictures over it, working in place on tightly packed 8-bit
 * rows. The tint goes through a lookup table for opaque pixels and through the full blend for the
 * others, while the overlay clips its rectangle first and then blends row by row. Both whole-image
 * functions hand disjoint row ranges to parallel_rows, so the workers share nothing they write.
 * Images in a layout they do not handle are left unchanged.
 */
#include "wallpaper/background_tint.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/parallel_rows.hpp"

namespace tovanel {

namespace {

// Dropping the fraction is part of the tint's result: 127.7 becomes 127, where rounded_byte would
// give 128.
std::uint8_t truncated_byte(float value) {
  return static_cast<std::uint8_t>(std::clamp(std::trunc(value), 0.0f, 255.0f));
}

std::uint8_t rounded_byte(float value) {
  return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0f, 255.0f));
}

}  // namespace

namespace {

constexpr float kTintOpacity = 96.0f / 255.0f;
constexpr float kTintColour[3] = {8.0f / 255.0f, 10.0f / 255.0f, 14.0f / 255.0f};

// Colours are not premultiplied, so the mix is divided by the combined opacity o. For an opaque
// pixel o is 1: red 200 gives 200 * 159/255 + 8 * 96/255 = 127.7, stored as 127.
void tint_pixel(std::uint8_t* p) {
  constexpr float t = kTintOpacity;
  const float a = static_cast<float>(p[3]) / 255.0f;
  const float o = a + t - a * t;
  if (o == 0.0f) return;
  for (int c = 0; c < 3; ++c) {
    const float channel = static_cast<float>(p[c]) / 255.0f;
    p[c] = truncated_byte((channel * a * (1.0f - t) + kTintColour[c] * t) / o * 255.0f);
  }
  p[3] = truncated_byte(o * 255.0f);
}

}  // namespace

// Each channel needs its own table because the tint's three components differ. Running tint_pixel
// on opaque greys fills all three in one pass.
BackgroundTint::BackgroundTint() {
  for (int v = 0; v < 256; ++v) {
    std::uint8_t pixel[4] = {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 255};
    tint_pixel(pixel);
    for (int c = 0; c < 3; ++c) opaque_[c][v] = pixel[c];
  }
}

void BackgroundTint::apply(std::uint8_t* p, std::size_t count) const {
  for (std::uint8_t* const stop = p + count * 4; p < stop; p += 4) {
    // The table holds for alpha 255 only; that alpha stays 255 under the tint, so it is not
    // written.
    if (p[3] == 255) {
      p[0] = opaque_[0][p[0]];
      p[1] = opaque_[1][p[1]];
      p[2] = opaque_[2][p[2]];
    } else {
      tint_pixel(p);
    }
  }
}

void apply_background_tint(DecodedImage& rgba) {
  if (rgba.layout != PixelLayout::Rgba8) return;
  const BackgroundTint tint;
  auto* base = reinterpret_cast<std::uint8_t*>(rgba.pixels.data());
  const std::size_t row_bytes = std::size_t{rgba.width} * 4;
  parallel_rows(rgba.height, [&](std::size_t begin, std::size_t end) {
    tint.apply(base + begin * row_bytes, (end - begin) * rgba.width);
  });
}

void blend_over_row(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, bool top_rgb) {
  if (top_rgb) {
    // RGB is opaque: every pixel replaces.
    for (std::size_t x = 0; x < count; ++x, dst += 4, src += 3) {
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
      dst[3] = 255;
    }
    return;
  }
  for (std::size_t x = 0; x < count; ++x, dst += 4, src += 4) {
    const std::uint8_t sa = src[3];
    if (sa == 255) {
      std::copy(src, src + 4, dst);
      continue;
    }
    // Besides saving work, this keeps ao above zero: two fully transparent pixels would otherwise
    // divide by zero below.
    if (sa == 0) continue;
    const float as = sa / 255.0f;
    const float ad = dst[3] / 255.0f;
    const float ao = as + ad * (1.0f - as);
    for (int c = 0; c < 3; ++c) {
      dst[c] = rounded_byte((src[c] * as + dst[c] * ad * (1.0f - as)) / ao);
    }
    dst[3] = rounded_byte(ao * 255.0f);
  }
}

void composite_over(DecodedImage& background, const DecodedImage& top, std::int64_t left,
                    std::int64_t top_row) {
  if (background.layout != PixelLayout::Rgba8) return;
  if (top.layout != PixelLayout::Rgba8 && top.layout != PixelLayout::Rgb8) return;
  const std::size_t top_bpp = top.layout == PixelLayout::Rgb8 ? 3 : 4;
  const std::int64_t bw = background.width;
  const std::int64_t bh = background.height;
  // The overlap in background coordinates, in signed 64 bits so that negative offsets work. A top
  // 50 wide at left -10 covers columns 0 to 39 and is read from its column 10.
  const std::int64_t x0 = std::max<std::int64_t>(left, 0);
  const std::int64_t y0 = std::max<std::int64_t>(top_row, 0);
  const std::int64_t x1 = std::min<std::int64_t>(left + top.width, bw);
  const std::int64_t y1 = std::min<std::int64_t>(top_row + top.height, bh);
  auto* dst_base = reinterpret_cast<std::uint8_t*>(background.pixels.data());
  const auto* src_base = reinterpret_cast<const std::uint8_t*>(top.pixels.data());
  if (y1 <= y0 || x1 <= x0) return;
  // Each row is its own: the rows are shared among the cores.
  parallel_rows(static_cast<std::size_t>(y1 - y0), [&](std::size_t begin, std::size_t end) {
    for (std::int64_t y = y0 + static_cast<std::int64_t>(begin);
         y < y0 + static_cast<std::int64_t>(end); ++y) {
      std::uint8_t* dst = dst_base + (y * bw + x0) * 4;
      const std::uint8_t* src = src_base + ((y - top_row) * top.width + (x0 - left)) * top_bpp;
      blend_over_row(dst, src, static_cast<std::size_t>(x1 - x0), top_bpp == 3);
    }
  });
}

}  // namespace tovanel
