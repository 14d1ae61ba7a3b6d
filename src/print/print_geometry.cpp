/*
 * Works out where a photo lands on a sheet, first in millimetres and then in device pixels.
 * sheet_geometry gives the oriented sheet and its margins, place_image fits the photo inside them
 * without changing its proportions, and device_rect converts that placement using the device's
 * resolution and offsets. Conversions to integers saturate, so extreme inputs give limits instead
 * of undefined casts.
 */
#include "print/print_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovanel {

namespace {

constexpr float kMillimetresPerInch = 25.4f;

float margin(float asked) {
  // NaN is not below 1 either; it must not reach the placement.
  return asked >= 1.0f ? asked : 1.0f;
}

std::int32_t saturating(std::int64_t value) {
  constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value < low ? low : value > high ? high : value);
}

}  // namespace

SheetGeometry sheet_geometry(const PaperSize& paper, bool landscape,
                             const std::optional<PrintSafetyMargins>& margins) {
  const auto short_side = static_cast<float>(paper.short_mm);
  const auto long_side = static_cast<float>(paper.long_mm);
  SheetGeometry sheet;
  sheet.width_mm = landscape ? long_side : short_side;
  sheet.height_mm = landscape ? short_side : long_side;
  // Without margins the defaults of SheetGeometry stand; they do not pass through the 1 mm
  // minimum.
  if (margins) {
    const auto& m = *margins;
    sheet.top_mm = margin(m.top_mm);
    sheet.right_mm = margin(m.right_mm);
    sheet.bottom_mm = margin(m.bottom_mm);
    sheet.left_mm = margin(m.left_mm);
  }
  return sheet;
}

SheetGeometry sheet_geometry(const PrintConfig& config) {
  return sheet_geometry(find_paper_size(config.paper_size_id), config.landscape,
                        config.print_safety_margins);
}

Placement place_image(const SheetGeometry& sheet, std::uint32_t image_width,
                      std::uint32_t image_height) {
  Placement p;
  // Margins wider than the sheet would give a zero or negative area; the 1 mm floor keeps the
  // sizes positive and the ratio below well defined.
  p.printable_width = std::max(sheet.width_mm - sheet.left_mm - sheet.right_mm, 1.0f);
  p.printable_height = std::max(sheet.height_mm - sheet.top_mm - sheet.bottom_mm, 1.0f);
  // The image height must not be zero, since it divides here.
  const float a = static_cast<float>(image_width) / static_cast<float>(image_height);
  const float b = p.printable_width / p.printable_height;
  // Nearly equal ratios fill the area exactly, so rounding leaves no hairline gap. Otherwise the
  // tighter side is filled and the other centred: a square photo in 100 x 150 mm becomes 100 x 100
  // with offset_y 25.
  if (std::fabs(a - b) < 0.001f) {
    p.width = p.printable_width;
    p.height = p.printable_height;
  } else if (a > b) {
    p.width = p.printable_width;
    p.height = p.printable_width / a;
    p.offset_y = (p.printable_height - p.height) * 0.5f;
  } else {
    p.height = p.printable_height;
    p.width = a * p.printable_height;
    p.offset_x = (p.printable_width - p.width) * 0.5f;
  }
  return p;
}

// Halves round away from zero, and NaN gives 0. The maximum as a float is 2^31, one more than
// fits, so the upper test must include equality.
std::int32_t round_to_int32(float value) {
  if (std::isnan(value)) return 0;
  const float rounded = std::round(value);
  if (rounded <= static_cast<float>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (rounded >= static_cast<float>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(rounded);
}

DeviceRect device_rect(const SheetGeometry& sheet, const Placement& placement,
                       const DeviceValues& device) {
  // Margin and centring are added before rounding, so the position is rounded once. With 5 mm at
  // 300 dpi, x is 59.06 and rounds to 59; a device offset of 12 then leaves 47.
  const float x = (sheet.left_mm + placement.offset_x) * device.dpi_x / kMillimetresPerInch;
  const float y = (sheet.top_mm + placement.offset_y) * device.dpi_y / kMillimetresPerInch;
  return DeviceRect{
      saturating(std::int64_t{round_to_int32(x)} - device.offset_x),
      saturating(std::int64_t{round_to_int32(y)} - device.offset_y),
      round_to_int32(placement.width * device.dpi_x / kMillimetresPerInch),
      round_to_int32(placement.height * device.dpi_y / kMillimetresPerInch),
  };
}

}  // namespace tovanel
