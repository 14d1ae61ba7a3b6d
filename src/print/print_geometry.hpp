#pragma once
// Where a print's page image goes on the sheet, in millimetres and in the
// printer's dots. Computed in single precision, as the preview does.
#include <cstdint>
#include <optional>

#include "print/print_config.hpp"

namespace tovanel {

struct SheetGeometry {
  float width_mm = 0;  // in the request's orientation
  float height_mm = 0;
  float top_mm = 1;
  float right_mm = 1;
  float bottom_mm = 1;
  float left_mm = 1;
};

// The paper's sheet, long side across in landscape; each margin at least
// 1 mm, 1 mm when the request has none. Of a request, the catalogue's paper
// (102 x 152 for an unknown id).
SheetGeometry sheet_geometry(const PaperSize& paper, bool landscape,
                             const std::optional<PrintSafetyMargins>& margins);
SheetGeometry sheet_geometry(const PrintConfig& config);

// The image inside the printable area with its proportions kept: its size
// and the offsets that centre it, from the area's top-left corner.
struct Placement {
  float printable_width = 1;
  float printable_height = 1;
  float width = 1;
  float height = 1;
  float offset_x = 0;
  float offset_y = 0;
};

Placement place_image(const SheetGeometry& sheet, std::uint32_t image_width,
                      std::uint32_t image_height);

struct DeviceValues {
  float dpi_x = 300;
  float dpi_y = 300;
  std::int32_t offset_x = 0;  // the unprintable strip at the left and top, in dots
  std::int32_t offset_y = 0;
};

struct DeviceRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const DeviceRect&, const DeviceRect&) = default;
};

// Rounded half away from zero, saturating at the int32 range; NaN is 0.
std::int32_t round_to_int32(float value);

// Counted from the paper's physical edge, less the device's offsets.
DeviceRect device_rect(const SheetGeometry& sheet, const Placement& placement,
                       const DeviceValues& device);

}  // namespace tovanel
