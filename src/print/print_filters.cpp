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
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f);
}

std::uint8_t limit_255(float v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

template <class PerPixel>
PrintPage map_pixels(const PrintPage& photo, PerPixel per_pixel) {
  PrintPage out;
  out.width = photo.width;
  out.height = photo.height;
  out.pixels.resize(photo.pixels.size());
  const std::size_t row = std::size_t{photo.width} * 4;
  parallel_rows(photo.height, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin * row; i < end * row; i += 4) {
      per_pixel(&photo.pixels[i], &out.pixels[i]);
      out.pixels[i + 3] = photo.pixels[i + 3];
    }
  });
  return out;
}

}  // namespace

PrintPage apply_color_adjust(const PrintPage& photo, float contrast, float brightness,
                             float saturation) {
  return map_pixels(photo, [&](const std::uint8_t* in, std::uint8_t* out) {
    float v[3];
    for (int c = 0; c < 3; ++c) v[c] = ((in[c] / 255.0f - 0.5f) * contrast + 0.5f) * brightness;
    const float luma = 0.299f * v[0] + 0.587f * v[1] + 0.114f * v[2];
    for (int c = 0; c < 3; ++c) out[c] = store(luma + (v[c] - luma) * saturation);
  });
}

PrintPage apply_greyscale(const PrintPage& photo, float contrast) {
  return map_pixels(photo, [&](const std::uint8_t* in, std::uint8_t* out) {
    const float luma = (0.299f * in[0] + 0.587f * in[1] + 0.114f * in[2]) / 255.0f;
    const auto v = limit_255(((luma - 0.5f) * contrast + 0.5f) * 1.05f * 255.0f);
    out[0] = out[1] = out[2] = v;
  });
}

PrintPage apply_vintage(const PrintPage& photo) {
  return map_pixels(photo, [](const std::uint8_t* in, std::uint8_t* out) {
    float ch[3];
    for (int c = 0; c < 3; ++c) ch[c] = limit_255(in[c] * 1.08f) / 255.0f;
    const float sepia[3] = {
        std::min(1.0f, 0.393f * ch[0] + 0.769f * ch[1] + 0.189f * ch[2]),
        std::min(1.0f, 0.349f * ch[0] + 0.686f * ch[1] + 0.168f * ch[2]),
        std::min(1.0f, 0.272f * ch[0] + 0.534f * ch[1] + 0.131f * ch[2]),
    };
    for (int c = 0; c < 3; ++c) {
      const float m = ch[c] + (sepia[c] - ch[c]) * 0.65f;
      out[c] = store((m - 0.5f) * 0.92f + 0.5f);
    }
  });
}

PrintPage apply_print_filter(const PrintPage& photo, std::string_view filter_id) {
  const auto found = std::ranges::find(PRINT_FILTERS, filter_id, &PrintFilter::id);
  if (found == PRINT_FILTERS.end()) return photo;
  switch (found->kind) {
    case FilterKind::Greyscale:
      return apply_greyscale(photo, found->contrast);
    case FilterKind::Vintage:
      return apply_vintage(photo);
    case FilterKind::ColorAdjust:
      break;
  }
  return apply_color_adjust(photo, found->contrast, found->brightness, found->saturation);
}

void apply_vignette(PrintPage& photo, float intensity) {
  if (!(intensity > 0.0f)) return;
  const float w = static_cast<float>(photo.width);
  const float h = static_cast<float>(photo.height);
  parallel_rows(photo.height, [&](std::size_t begin, std::size_t end) {
    for (auto y = static_cast<std::uint32_t>(begin); y < end; ++y) {
      const float ny = static_cast<float>(y) / h - 0.5f;
      for (std::uint32_t x = 0; x < photo.width; ++x) {
        const float nx = static_cast<float>(x) / w - 0.5f;
        const float d = std::sqrt((2 * nx) * (2 * nx) + (2 * ny) * (2 * ny));
        const float t = std::clamp((d - 0.45f) / 0.55f, 0.0f, 1.0f);
        const float factor = 1.0f - 0.75f * t * intensity;
        auto* p = photo.at(x, y);
        for (int c = 0; c < 3; ++c) p[c] = limit_255(p[c] * factor);
      }
    }
  });
}

std::int32_t draw_os_seeded_grain(std::int32_t n) {
  thread_local std::mt19937 generator{std::random_device{}()};
  return std::uniform_int_distribution<std::int32_t>(-n, n)(generator);
}

void apply_grain(PrintPage& photo, float intensity, const GrainSource& draw) {
  if (!(intensity > 0.0f)) return;
  const float scaled = std::trunc(intensity * 30.0f);
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  const std::int32_t n =
      scaled >= static_cast<float>(kMax) ? kMax : static_cast<std::int32_t>(scaled);
  if (n <= 0) return;
  for (std::size_t i = 0; i < photo.pixels.size(); i += 4) {
    const std::int64_t k = draw(n);
    for (int c = 0; c < 3; ++c) {
      photo.pixels[i + c] =
          static_cast<std::uint8_t>(std::clamp<std::int64_t>(photo.pixels[i + c] + k, 0, 255));
    }
  }
}

}  // namespace tovanel
