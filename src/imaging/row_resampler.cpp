#include "imaging/row_resampler.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovanel {

namespace {

// Two sums in turn, so that each add need not wait for the one before. Each
// weight comes spread over the four lanes.
PixelLanes weighed(const PixelLanes* weights, const PixelLanes* pixels, std::uint32_t count) {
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

// weighed() for a count known when compiled, its loop unrolled: the runs
// most resamples take.
template <std::uint32_t kCount>
PixelLanes weighed_fixed(const PixelLanes* weights, const PixelLanes* pixels) {
  PixelLanes even = {0, 0, 0, 0};
  PixelLanes odd = {0, 0, 0, 0};
  for (std::uint32_t k = 0; k + 1 < kCount; k += 2) {
    even += weights[k] * pixels[k];
    odd += weights[k + 1] * pixels[k + 1];
  }
  if constexpr (kCount % 2 == 1) even += weights[kCount - 1] * pixels[kCount - 1];
  return even + odd;
}

// Pixels [x, width) of weigh_rows() below, one at a time. Always inlined:
// called from the AVX path, it must not be reached by a jump that leaves the
// upper halves of the registers in use, which slows every 128-bit instruction
// after it.
[[gnu::always_inline]] inline void weigh_pixels(const float* weights, const PixelLanes* const* rows,
                                                std::uint32_t count, std::uint32_t x,
                                                std::uint32_t width, PixelLanes* out) {
  for (; x < width; ++x) {
    PixelLanes even = {0, 0, 0, 0};
    PixelLanes odd = {0, 0, 0, 0};
    std::uint32_t k = 0;
    for (; k + 1 < count; k += 2) {
      even += weights[k] * rows[k][x];
      odd += weights[k + 1] * rows[k + 1][x];
    }
    if (k < count) even += weights[k] * rows[k][x];
    out[x] = even + odd;
  }
}

// out[x] = the sum over k of weights[k] * rows[k][x], the even and the odd
// taps summed apart and then added, as weighed() does. A few pixels at a
// time, every tap over them in turn: each weight is spread over a register
// once per run of pixels, and the sums stay in registers.
void weigh_rows(const float* weights, const PixelLanes* const* rows, std::uint32_t count,
                std::uint32_t width, PixelLanes* out) {
  constexpr std::uint32_t kRun = 4;
  std::uint32_t x = 0;
  for (; x + kRun <= width; x += kRun) {
    PixelLanes even[kRun] = {};
    PixelLanes odd[kRun] = {};
    std::uint32_t k = 0;
    for (; k + 1 < count; k += 2) {
      const PixelLanes we = PixelLanes{1, 1, 1, 1} * weights[k];
      const PixelLanes wo = PixelLanes{1, 1, 1, 1} * weights[k + 1];
      const PixelLanes* re = rows[k] + x;
      const PixelLanes* ro = rows[k + 1] + x;
      for (std::uint32_t i = 0; i < kRun; ++i) {
        even[i] += we * re[i];
        odd[i] += wo * ro[i];
      }
    }
    if (k < count) {
      const PixelLanes we = PixelLanes{1, 1, 1, 1} * weights[k];
      const PixelLanes* re = rows[k] + x;
      for (std::uint32_t i = 0; i < kRun; ++i) even[i] += we * re[i];
    }
    for (std::uint32_t i = 0; i < kRun; ++i) out[x + i] = even[i] + odd[i];
  }
  weigh_pixels(weights, rows, count, x, width, out);
}

#if defined(__x86_64__)
// Two pixels' lanes in one 256-bit register.
using PairLanes = float __attribute__((vector_size(32)));

__attribute__((target("avx"))) inline PairLanes load_pair(const PixelLanes* pixels) {
  PairLanes pair;
  __builtin_memcpy(&pair, pixels, sizeof pair);
  return pair;
}

// weigh_rows() two pixels per register where the processor has AVX: each lane
// takes the same products and sums in the same order, so the results are the
// same to the bit.
__attribute__((target("avx"))) void weigh_rows_avx(const float* weights,
                                                   const PixelLanes* const* rows,
                                                   std::uint32_t count, std::uint32_t width,
                                                   PixelLanes* out) {
  constexpr std::uint32_t kRun = 4;  // pairs: eight pixels
  std::uint32_t x = 0;
  for (; x + 2 * kRun <= width; x += 2 * kRun) {
    PairLanes even[kRun] = {};
    PairLanes odd[kRun] = {};
    std::uint32_t k = 0;
    for (; k + 1 < count; k += 2) {
      const PairLanes we = PairLanes{1, 1, 1, 1, 1, 1, 1, 1} * weights[k];
      const PairLanes wo = PairLanes{1, 1, 1, 1, 1, 1, 1, 1} * weights[k + 1];
      const PixelLanes* re = rows[k] + x;
      const PixelLanes* ro = rows[k + 1] + x;
      for (std::uint32_t i = 0; i < kRun; ++i) {
        even[i] += we * load_pair(re + 2 * i);
        odd[i] += wo * load_pair(ro + 2 * i);
      }
    }
    if (k < count) {
      const PairLanes we = PairLanes{1, 1, 1, 1, 1, 1, 1, 1} * weights[k];
      const PixelLanes* re = rows[k] + x;
      for (std::uint32_t i = 0; i < kRun; ++i) even[i] += we * load_pair(re + 2 * i);
    }
    for (std::uint32_t i = 0; i < kRun; ++i) {
      const PairLanes sum = even[i] + odd[i];
      __builtin_memcpy(out + x + 2 * i, &sum, sizeof sum);
    }
  }
  weigh_pixels(weights, rows, count, x, width, out);
}
#endif

#if defined(__SSE2__)
// The four bytes at `bytes` as four floats.
__m128 four_bytes_as_lanes(const std::uint8_t* bytes) {
  std::int32_t word;
  std::memcpy(&word, bytes, 4);
  const __m128i zero = _mm_setzero_si128();
  const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
  return _mm_cvtepi32_ps(wide);
}
#endif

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
    case PixelLayout::Rgb8: {
      std::uint32_t x = 0;
#if defined(__SSE2__)
      // Four bytes read at once, the fourth (the next pixel's red) replaced by
      // the opaque alpha; so every pixel but the last.
      const __m128 colour = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
      const __m128 opaque = _mm_setr_ps(0, 0, 0, 255.0f);
      for (; x + 1 < width; ++x, row += 3) {
        const __m128 lanes = four_bytes_as_lanes(row);
        _mm_storeu_ps(reinterpret_cast<float*>(out + x),
                      _mm_or_ps(_mm_and_ps(lanes, colour), opaque));
      }
#endif
      for (; x < width; ++x, row += 3) {
        out[x] = PixelLanes{static_cast<float>(row[0]), static_cast<float>(row[1]),
                            static_cast<float>(row[2]), 255.0f};
      }
      return;
    }
    default: {
      std::uint32_t x = 0;
#if defined(__SSE2__)
      for (; x < width; ++x, row += 4) {
        _mm_storeu_ps(reinterpret_cast<float*>(out + x), four_bytes_as_lanes(row));
      }
#endif
      for (; x < width; ++x, row += 4) {
        out[x] = PixelLanes{static_cast<float>(row[0]), static_cast<float>(row[1]),
                            static_cast<float>(row[2]), static_cast<float>(row[3])};
      }
      return;
    }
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

LaneTaps::LaneTaps(AxisTaps taps) : taps_(std::move(taps)), weights_(taps_.weights.size()) {
  for (std::size_t i = 0; i < taps_.weights.size(); ++i) {
    weights_[i] = PixelLanes{1, 1, 1, 1} * taps_.weights[i];
  }
}

void LaneTaps::across(const PixelLanes* row, std::uint32_t x0, std::uint32_t x1,
                      PixelLanes* out) const {
  if (x1 <= x0) return;
  // Each output pixel's weights follow the last one's.
  const PixelLanes* weights = weights_.data() + taps_.start[x0];
  for (std::uint32_t x = x0; x < x1; ++x, ++out) {
    const std::uint32_t count = taps_.count[x];
    const PixelLanes* pixels = row + taps_.first[x];
    switch (count) {
      case 4:
        *out = weighed_fixed<4>(weights, pixels);
        break;
      case 6:
        *out = weighed_fixed<6>(weights, pixels);
        break;
      case 7:
        *out = weighed_fixed<7>(weights, pixels);
        break;
      case 8:
        *out = weighed_fixed<8>(weights, pixels);
        break;
      default:
        *out = weighed(weights, pixels, count);
        break;
    }
    weights += count;
  }
}

RowResampler::RowResampler(const AxisMap& across, const AxisMap& down, ResampleFilter filter,
                           Sink sink, SourceEdge edge, RowWeighing weighing)
    : across_(axis_taps(across, filter, edge)),
      down_(axis_taps(down, filter, edge)),
      sink_(std::move(sink)),
      width_(across.to),
      ring_rows_(std::max<std::uint32_t>(down_.widest, 1)),
      ring_(std::size_t{ring_rows_} * across.to),
      out_(across.to),
      rows_(ring_rows_) {
#if defined(__x86_64__)
  avx_ = weighing == RowWeighing::Widest && __builtin_cpu_supports("avx");
#else
  (void)weighing;
#endif
}

void RowResampler::push(std::uint32_t y, const PixelLanes* row) {
  if (y < first_row() || y >= end_row()) return;
  PixelLanes* slot = ring_.data() + std::size_t{y % ring_rows_} * width_;
  across_.across(row, 0, width_, slot);
  const std::uint32_t outputs = static_cast<std::uint32_t>(down_.first.size());
  while (next_ < outputs && down_.end(next_) <= y + 1) {
    const std::uint32_t first = down_.first[next_];
    const std::uint32_t count = down_.count[next_];
    const float* weights = down_.weights_of(next_);
    for (std::uint32_t k = 0; k < count; ++k) {
      rows_[k] = ring_.data() + std::size_t{(first + k) % ring_rows_} * width_;
    }
#if defined(__x86_64__)
    if (avx_) {
      weigh_rows_avx(weights, rows_.data(), count, width_, out_.data());
    } else {
      weigh_rows(weights, rows_.data(), count, width_, out_.data());
    }
#else
    weigh_rows(weights, rows_.data(), count, width_, out_.data());
#endif
    sink_(next_, out_.data());
    ++next_;
  }
}

}  // namespace tovanel
