#include "wallpaper/background_tint.hpp"

#include <algorithm>
#include <cmath>

namespace tovanel {

namespace {

std::uint8_t truncated_byte(float value) {
  return static_cast<std::uint8_t>(std::clamp(std::trunc(value), 0.0f, 255.0f));
}

std::uint8_t rounded_byte(float value) {
  return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0f, 255.0f));
}

}  // namespace

void apply_background_tint(DecodedImage& rgba) {
  if (rgba.layout != PixelLayout::Rgba8) return;
  constexpr float t = 96.0f / 255.0f;
  constexpr float tint[3] = {8.0f / 255.0f, 10.0f / 255.0f, 14.0f / 255.0f};
  auto* p = reinterpret_cast<std::uint8_t*>(rgba.pixels.data());
  const std::size_t count = std::size_t{rgba.width} * rgba.height;
  for (std::size_t i = 0; i < count; ++i, p += 4) {
    const float a = static_cast<float>(p[3]) / 255.0f;
    const float o = a + t - a * t;
    if (o == 0.0f) continue;
    for (int c = 0; c < 3; ++c) {
      const float channel = static_cast<float>(p[c]) / 255.0f;
      p[c] = truncated_byte((channel * a * (1.0f - t) + tint[c] * t) / o * 255.0f);
    }
    p[3] = truncated_byte(o * 255.0f);
  }
}

void composite_over(DecodedImage& background, const DecodedImage& top, std::int64_t left,
                    std::int64_t top_row) {
  if (background.layout != PixelLayout::Rgba8 || top.layout != PixelLayout::Rgba8) return;
  const std::int64_t bw = background.width;
  const std::int64_t bh = background.height;
  const std::int64_t x0 = std::max<std::int64_t>(left, 0);
  const std::int64_t y0 = std::max<std::int64_t>(top_row, 0);
  const std::int64_t x1 = std::min<std::int64_t>(left + top.width, bw);
  const std::int64_t y1 = std::min<std::int64_t>(top_row + top.height, bh);
  auto* dst_base = reinterpret_cast<std::uint8_t*>(background.pixels.data());
  const auto* src_base = reinterpret_cast<const std::uint8_t*>(top.pixels.data());
  for (std::int64_t y = y0; y < y1; ++y) {
    std::uint8_t* dst = dst_base + (y * bw + x0) * 4;
    const std::uint8_t* src = src_base + ((y - top_row) * top.width + (x0 - left)) * 4;
    for (std::int64_t x = x0; x < x1; ++x, dst += 4, src += 4) {
      const std::uint8_t sa = src[3];
      if (sa == 255) {
        std::copy(src, src + 4, dst);
        continue;
      }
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
}

}  // namespace tovanel
