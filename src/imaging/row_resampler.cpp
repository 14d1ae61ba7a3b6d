#include "imaging/row_resampler.hpp"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovanel {

namespace {

// Two sums in turn, so that each add need not wait for the one before.
PixelLanes weighed(const float* weights, const PixelLanes* pixels, std::uint32_t count) {
  PixelLanes even = {0, 0, 0, 0};
  PixelLanes odd = {0, 0, 0, 0};
  std::uint32_t k = 0;
  for (; k + 1 < count; k += 2) {
    even += weights[k] * pixels[k];
    odd += weights[k + 1] * pixels[k + 1];
  }
  if (k < count) even += weights[k] * pixels[k];
  return even + odd;
}

std::uint8_t byte_of(float value) {
  const float v = value + 0.5f;
  if (!(v > 0.0f)) return 0;  // NaN too
  return v >= 255.0f ? 255 : static_cast<std::uint8_t>(v);
}

}  // namespace

void widen_row(const std::uint8_t* row, PixelLayout layout, std::uint32_t width, PixelLanes* out) {
  switch (layout) {
    case PixelLayout::Gray8:
      for (std::uint32_t x = 0; x < width; ++x) {
        const float g = row[x];
        out[x] = PixelLanes{g, g, g, 255.0f};
      }
      return;
    case PixelLayout::GrayAlpha8:
      for (std::uint32_t x = 0; x < width; ++x, row += 2) {
        const float g = row[0];
        out[x] = PixelLanes{g, g, g, static_cast<float>(row[1])};
      }
      return;
    case PixelLayout::Rgb8:
      for (std::uint32_t x = 0; x < width; ++x, row += 3) {
        out[x] = PixelLanes{static_cast<float>(row[0]), static_cast<float>(row[1]),
                            static_cast<float>(row[2]), 255.0f};
      }
      return;
    default:
      for (std::uint32_t x = 0; x < width; ++x, row += 4) {
        out[x] = PixelLanes{static_cast<float>(row[0]), static_cast<float>(row[1]),
                            static_cast<float>(row[2]), static_cast<float>(row[3])};
      }
      return;
  }
}

void narrow_lanes(const PixelLanes* lanes, std::uint32_t width, std::uint8_t* rgba) {
  std::uint32_t x = 0;
#if defined(__SSE2__)
  // Four pixels at a time: truncating v + 0.5 rounds halves up for every value
  // that is not negative, and the saturating packs hold the results within 0
  // and 255 (NaN turns into the lowest integer, so 0).
  const __m128 half = _mm_set1_ps(0.5f);
  const auto whole = [&](std::uint32_t i) {
    return _mm_cvttps_epi32(_mm_add_ps(reinterpret_cast<const __m128&>(lanes[i]), half));
  };
  for (; x + 4 <= width; x += 4, rgba += 16) {
    const __m128i low = _mm_packs_epi32(whole(x), whole(x + 1));
    const __m128i high = _mm_packs_epi32(whole(x + 2), whole(x + 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rgba), _mm_packus_epi16(low, high));
  }
#endif
  for (; x < width; ++x, rgba += 4) {
    for (int c = 0; c < 4; ++c) rgba[c] = byte_of(lanes[x][c]);
  }
}

RowResampler::RowResampler(const AxisMap& across, const AxisMap& down, ResampleFilter filter,
                           Sink sink, SourceEdge edge)
    : across_(axis_taps(across, filter, edge)),
      down_(axis_taps(down, filter, edge)),
      sink_(std::move(sink)),
      width_(across.to),
      ring_rows_(std::max<std::uint32_t>(down_.widest, 1)),
      ring_(std::size_t{ring_rows_} * across.to),
      out_(across.to),
      rows_(ring_rows_) {}

void RowResampler::push(std::uint32_t y, const PixelLanes* row) {
  if (y < first_row() || y >= end_row()) return;
  PixelLanes* slot = ring_.data() + std::size_t{y % ring_rows_} * width_;
  for (std::uint32_t x = 0; x < width_; ++x) {
    slot[x] = weighed(across_.weights_of(x), row + across_.first[x], across_.count[x]);
  }
  const std::uint32_t outputs = static_cast<std::uint32_t>(down_.first.size());
  while (next_ < outputs && down_.end(next_) <= y + 1) {
    const std::uint32_t first = down_.first[next_];
    const std::uint32_t count = down_.count[next_];
    const float* weights = down_.weights_of(next_);
    for (std::uint32_t k = 0; k < count; ++k) {
      rows_[k] = ring_.data() + std::size_t{(first + k) % ring_rows_} * width_;
    }
    for (std::uint32_t x = 0; x < width_; ++x) {
      PixelLanes even = {0, 0, 0, 0};
      PixelLanes odd = {0, 0, 0, 0};
      std::uint32_t k = 0;
      for (; k + 1 < count; k += 2) {
        even += weights[k] * rows_[k][x];
        odd += weights[k + 1] * rows_[k + 1][x];
      }
      if (k < count) even += weights[k] * rows_[k][x];
      out_[x] = even + odd;
    }
    sink_(next_, out_.data());
    ++next_;
  }
}

}  // namespace tovanel
