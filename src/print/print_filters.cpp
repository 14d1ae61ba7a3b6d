/*
 * Changes the colours of RGBA photo pixels by a filter, darkens them towards the edges and adds
 * random grain. The per-pixel helpers are shared by two routes: PrintEffects, which runs the
 * enabled effects on one row, and the apply_ functions, which treat a whole photo. Filters and
 * vignette depend on nothing but the pixel and its position, so whole photos go through
 * parallel_rows. Grain takes its numbers from a sequential source, so apply_grain walks the rows
 * in order.
 */
#include "print/print_filters.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "common/parallel_rows.hpp"

namespace tovanel {

namespace {

// Limited to 0..1, scaled to 0..255 and truncated.
std::uint8_t store(float v) {
  // Half intensity gives 0.5 x 255 = 127.5, stored as 127.
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f);
}

std::uint8_t limit_255(float v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

// The pixel formulas, each reading all of a pixel before writing it, so
// `out` may be `in`. Alpha is left alone.
void color_adjust_pixel(const std::uint8_t* in, std::uint8_t* out, float contrast, float brightness,
                        float saturation) {
  // Contrast pivots on mid-grey before brightness scales the result: 204 is 0.8, and contrast 1.2
  // with brightness 1 moves it to 0.86. Values outside 0..1 are kept until store, so the luma is
  // taken from the unclipped colour.
  float v[3];
  for (int c = 0; c < 3; ++c) v[c] = ((in[c] / 255.0f - 0.5f) * contrast + 0.5f) * brightness;
  const float luma = 0.299f * v[0] + 0.587f * v[1] + 0.114f * v[2];
  // Saturation 0 leaves the grey luma, 1 keeps the colour, and more pushes the channels further
  // from grey.
  for (int c = 0; c < 3; ++c) out[c] = store(luma + (v[c] - luma) * saturation);
}

// Contrast comes from the filter's entry, while the 1.05 gain is fixed here. A luma of 0.5 stays
// put under any contrast and ends as 0.525 x 255 = 133.
void greyscale_pixel(const std::uint8_t* in, std::uint8_t* out, float contrast) {
  const float luma = (0.299f * in[0] + 0.587f * in[1] + 0.114f * in[2]) / 255.0f;
  const auto v = limit_255(((luma - 0.5f) * contrast + 0.5f) * 1.05f * 255.0f);
  out[0] = out[1] = out[2] = v;
}

void vintage_pixel(const std::uint8_t* in, std::uint8_t* out) {
  float ch[3];
  // The brightened channel is cut to a whole level before the sepia mix: 240 x 1.08 = 259.2
  // becomes 255, and 101 x 1.08 = 109.08 becomes 109.
  for (int c = 0; c < 3; ++c) ch[c] = limit_255(in[c] * 1.08f) / 255.0f;
  const float sepia[3] = {
      std::min(1.0f, 0.393f * ch[0] + 0.769f * ch[1] + 0.189f * ch[2]),
      std::min(1.0f, 0.349f * ch[0] + 0.686f * ch[1] + 0.168f * ch[2]),
      std::min(1.0f, 0.272f * ch[0] + 0.534f * ch[1] + 0.131f * ch[2]),
  };
  for (int c = 0; c < 3; ++c) {
    // Moves 65 percent of the way to sepia, then pulls the result towards mid-grey with contrast
    // 0.92.
    const float m = ch[c] + (sepia[c] - ch[c]) * 0.65f;
    out[c] = store((m - 0.5f) * 0.92f + 0.5f);
  }
}

// `count` pixels of `filter` from `in` to `out` (which may be `in`).
void filter_pixels(const PrintFilter& filter, const std::uint8_t* in, std::uint8_t* out,
                   std::size_t count) {
  const std::uint8_t* const end = in + count * 4;
  switch (filter.kind) {
    case FilterKind::Greyscale:
      for (; in < end; in += 4, out += 4) greyscale_pixel(in, out, filter.contrast);
      return;
    case FilterKind::Vintage:
      for (; in < end; in += 4, out += 4) vintage_pixel(in, out);
      return;
    case FilterKind::ColorAdjust:
      for (; in < end; in += 4, out += 4) {
        color_adjust_pixel(in, out, filter.contrast, filter.brightness, filter.saturation);
      }
      return;
  }
}

// The result points into PRINT_FILTERS, so it can be kept without owning it; null means that no
// colour filter applies.
const PrintFilter* find_filter(std::string_view filter_id) {
  const auto found = std::ranges::find(PRINT_FILTERS, filter_id, &PrintFilter::id);
  return found == PRINT_FILTERS.end() ? nullptr : &*found;
}

// Works on a copy, in place. The row ranges do not overlap, so they can be handled independently.
PrintPage filtered(const PrintPage& photo, const PrintFilter& filter) {
  PrintPage out;
  out.width = photo.width;
  out.height = photo.height;
  out.pixels = photo.pixels;
  const std::size_t row = std::size_t{photo.width} * 4;
  parallel_rows(photo.height, [&](std::size_t begin, std::size_t end) {
    filter_pixels(filter, out.pixels.data() + begin * row, out.pixels.data() + begin * row,
                  (end - begin) * photo.width);
  });
  return out;
}

// n = trunc(I x 30), saturated into 32 bits; 0 when the grain is off.
std::int32_t grain_reach(float intensity) {
  // Written as a negated test so that NaN also turns the grain off.
  if (!(intensity > 0.0f)) return 0;
  // An intensity of 0.05 gives 1.5, so draws reach 1; anything under 1/30 truncates to 0 and adds
  // no grain.
  const float scaled = std::trunc(intensity * 30.0f);
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  // As a float the 32-bit maximum rounds up to 2^31, which does not fit, so equality must saturate
  // too.
  return scaled >= static_cast<float>(kMax) ? kMax : static_cast<std::int32_t>(scaled);
}

// One draw shifts all three colour channels alike, so grain changes lightness rather than tinting.
// The 64-bit sum cannot overflow even for the largest reach.
void grain_pixels(std::uint8_t* p, std::span<const std::int32_t> draws) {
  for (const std::int64_t k : draws) {
    for (int c = 0; c < 3; ++c) {
      p[c] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(p[c] + k, 0, 255));
    }
    p += 4;
  }
}

}  // namespace

// Negative and NaN vignettes become 0. The draws_ buffer is sized from grain_, which must
// therefore stay declared before it, because members are initialised in declaration order.
PrintEffects::PrintEffects(std::string_view filter_id, float vignette, float grain,
                           std::uint32_t width, std::uint32_t height, GrainSource draw)
    : filter_(find_filter(filter_id)),
      vignette_(vignette > 0.0f ? vignette : 0.0f),
      grain_(grain_reach(grain)),
      width_(width),
      height_(height),
      draw_(std::move(draw)),
      draws_(grain_ > 0 ? width : 0) {
  if (vignette_ > 0.0f) {
    const float w = static_cast<float>(width);
    for (std::uint32_t x = 0; x < width; ++x) {
      // For a width of 4 the stored squares are 1, 0.25, 0 and 0.25: the zero falls on column
      // width / 2.
      const float nx = static_cast<float>(x) / w - 0.5f;
      across_.push_back((2 * nx) * (2 * nx));
    }
  }
}

// Filtering comes first because the vignette and grain must act on the filtered colours, and grain
// comes last so that the vignette does not dim it. The call overwrites draws_, so one object must
// not serve two threads at once.
void PrintEffects::apply(std::uint8_t* row, std::uint32_t y) {
  if (filter_ != nullptr) filter_pixels(*filter_, row, row, width_);
  if (vignette_ > 0.0f) {
    const float ny = static_cast<float>(y) / static_cast<float>(height_) - 0.5f;
    const float down = (2 * ny) * (2 * ny);
    std::uint8_t* p = row;
    for (std::uint32_t x = 0; x < width_; ++x, p += 4) {
      // The distance is 0 at the centre and 1 at the middle of the left edge. Darkening starts at
      // 0.45 and is full from 1.0 outwards, where intensity 1 leaves about a quarter of the value:
      // 200 drops to about 50.
      const float d = std::sqrt(across_[x] + down);
      const float t = std::clamp((d - 0.45f) / 0.55f, 0.0f, 1.0f);
      const float factor = 1.0f - 0.75f * t * vignette_;
      for (int c = 0; c < 3; ++c) p[c] = limit_255(p[c] * factor);
    }
  }
  if (grain_ > 0) {
    draw_(grain_, draws_);
    grain_pixels(row, draws_);
  }
}

PrintPage apply_color_adjust(const PrintPage& photo, float contrast, float brightness,
                             float saturation) {
  return filtered(photo,
                  PrintFilter{"", FilterKind::ColorAdjust, contrast, brightness, saturation});
}

PrintPage apply_greyscale(const PrintPage& photo, float contrast) {
  return filtered(photo, PrintFilter{"", FilterKind::Greyscale, contrast, 1.05f, 0});
}

PrintPage apply_vintage(const PrintPage& photo) {
  return filtered(photo, PrintFilter{"", FilterKind::Vintage, 0.92f, 1.08f, 0});
}

PrintPage apply_print_filter(const PrintPage& photo, std::string_view filter_id) {
  const PrintFilter* filter = find_filter(filter_id);
  return filter ? filtered(photo, *filter) : photo;
}

void apply_vignette(PrintPage& photo, float intensity) {
  if (!(intensity > 0.0f)) return;
  PrintEffects effects("none", intensity, 0, photo.width, photo.height);
  const std::size_t row = std::size_t{photo.width} * 4;
  parallel_rows(photo.height, [&](std::size_t begin, std::size_t end) {
    // Each row range uses its own copy, since apply is not const and has scratch state.
    PrintEffects own = effects;
    for (auto y = static_cast<std::uint32_t>(begin); y < end; ++y) {
      own.apply(photo.pixels.data() + y * row, y);
    }
  });
}

void draw_os_seeded_grain(std::int32_t n, std::span<std::int32_t> draws) {
  // A generator per thread avoids sharing its state, and it is seeded once, on the thread's first
  // call.
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<std::int32_t> uniform(-n, n);
  for (std::int32_t& k : draws) k = uniform(generator);
}

// The source is asked for one row at a time from the top, so a repeatable source gives a
// repeatable picture. Splitting the rows among threads would break that order.
void apply_grain(PrintPage& photo, float intensity, const GrainSource& draw) {
  const std::int32_t n = grain_reach(intensity);
  if (n <= 0) return;
  std::vector<std::int32_t> draws(photo.width);
  const std::size_t row = std::size_t{photo.width} * 4;
  for (std::uint32_t y = 0; y < photo.height; ++y) {
    draw(n, draws);
    grain_pixels(photo.pixels.data() + y * row, draws);
  }
}

}  // namespace tovanel
