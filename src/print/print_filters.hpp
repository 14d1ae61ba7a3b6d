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

// The filters that change the colours, from the print catalogue
// (ui/src/print/printCatalog.json) at build time: the page's preview shows
// each through the CSS chain beside it there.
extern const std::span<const PrintFilter> PRINT_FILTERS;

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
