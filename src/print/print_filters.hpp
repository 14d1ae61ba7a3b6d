#pragma once
// Colour filters, vignette and grain of a print's photo. Alpha never changes.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "print/print_page.hpp"

namespace tovanel {

enum class FilterKind { Greyscale, Vintage, ColorAdjust };

struct PrintFilter {
  std::string_view id;
  FilterKind kind;
  float contrast;
  float brightness;
  float saturation;
};

inline constexpr std::array<PrintFilter, 11> PRINT_FILTERS = {{
    {"bw", FilterKind::Greyscale, 1.0f, 1.05f, 0},
    {"bw_drama", FilterKind::Greyscale, 1.35f, 1.05f, 0},
    {"vintage", FilterKind::Vintage, 0.92f, 1.08f, 0},
    {"portra", FilterKind::ColorAdjust, 1.05f, 1.05f, 0.88f},
    {"kodak_gold", FilterKind::ColorAdjust, 1.10f, 1.08f, 1.15f},
    {"fuji_pro", FilterKind::ColorAdjust, 0.97f, 1.05f, 0.82f},
    {"velvia", FilterKind::ColorAdjust, 1.20f, 0.97f, 1.45f},
    {"airy", FilterKind::ColorAdjust, 1.18f, 0.88f, 0.72f},
    {"moody", FilterKind::ColorAdjust, 0.85f, 1.28f, 1.08f},
    {"dramatic", FilterKind::ColorAdjust, 1.42f, 0.93f, 1.18f},
    {"fade", FilterKind::ColorAdjust, 1.10f, 0.82f, 0.65f},
}};

// The three effects on one row of the photo at a time, in their order: the
// colour filter, the vignette, the grain. The same bytes as the whole-photo
// steps below, in one pass over the pixels.
using GrainSource = std::function<void(std::int32_t n, std::span<std::int32_t> draws)>;
void draw_os_seeded_grain(std::int32_t n, std::span<std::int32_t> draws);

class PrintEffects {
 public:
  // For a photo of `width` x `height`; intensities as fractions (value / 100).
  PrintEffects(std::string_view filter_id, float vignette, float grain, std::uint32_t width,
               std::uint32_t height, GrainSource draw = draw_os_seeded_grain);
  // Row `y`, `width` RGBA pixels, changed in place.
  void apply(std::uint8_t* row, std::uint32_t y);
  // Whether apply changes anything.
  bool any() const { return filter_ != nullptr || vignette_ > 0.0f || grain_ > 0; }

 private:
  const PrintFilter* filter_;
  float vignette_;
  std::int32_t grain_;  // n: draws from -n to n
  std::uint32_t width_;
  std::uint32_t height_;
  GrainSource draw_;
  std::vector<float> across_;  // (2 x / width - 1) squared, per column
  std::vector<std::int32_t> draws_;
};

PrintPage apply_color_adjust(const PrintPage& photo, float contrast, float brightness,
                             float saturation);
PrintPage apply_greyscale(const PrintPage& photo, float contrast);
PrintPage apply_vintage(const PrintPage& photo);
// The filter named by `filter_id` (exact); unknown ids give the photo as it is.
PrintPage apply_print_filter(const PrintPage& photo, std::string_view filter_id);

void apply_vignette(PrintPage& photo, float intensity);

// Each draw a uniform integer from -n..n, one per pixel in row order; the
// default draws from a thread-local generator seeded by the OS.
void apply_grain(PrintPage& photo, float intensity, const GrainSource& draw = draw_os_seeded_grain);

}  // namespace tovanel
