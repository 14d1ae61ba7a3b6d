#pragma once
// Colour filters, vignette and grain of a print's photo. Alpha never changes.
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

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

PrintPage apply_color_adjust(const PrintPage& photo, float contrast, float brightness,
                             float saturation);
PrintPage apply_greyscale(const PrintPage& photo, float contrast);
PrintPage apply_vintage(const PrintPage& photo);
// The filter named by `filter_id` (exact); unknown ids give the photo as it is.
PrintPage apply_print_filter(const PrintPage& photo, std::string_view filter_id);

void apply_vignette(PrintPage& photo, float intensity);

// Draws a uniform integer from -n..n; the default draws from a thread-local
// generator seeded by the OS.
using GrainSource = std::function<std::int32_t(std::int32_t n)>;
std::int32_t draw_os_seeded_grain(std::int32_t n);
void apply_grain(PrintPage& photo, float intensity, const GrainSource& draw = draw_os_seeded_grain);

}  // namespace tovanel
