#pragma once
// What the viewer asks an image export to do, and its strict JSON reader.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace tovanel {

struct ResizeSpec {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool keep_aspect = false;  // fit inside width x height; else exactly that size

  friend bool operator==(const ResizeSpec&, const ResizeSpec&) = default;
};

// Members in the order of the JSON keys and of the array form.
struct ExportConfig {
  std::int32_t rotate_degrees = 0;  // clockwise
  std::optional<ResizeSpec> resize;
  std::string format;          // as sent, not folded
  std::uint8_t quality = 100;  // JPEG only

  friend bool operator==(const ExportConfig&, const ExportConfig&) = default;
};

// An object ("rotateDegrees", "resize", "format", "quality"; exact names,
// others skipped; only "format" required) or an array of 3 or 4 values in
// member order. `resize` is null, an object ("width", "height", "keepAspect",
// all required) or an array of exactly those 3. Null stands only for `resize`;
// numbers must be whole, unfractioned and within their member's range.
Result<ExportConfig, std::string> parse_export_config_value(const nlohmann::json& value);

}  // namespace tovanel
