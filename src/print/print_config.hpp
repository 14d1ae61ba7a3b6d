#pragma once
// One print of one photo as Print Studio describes it, its JSON reader, and
// the catalogues of ids that the page and the native side share.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace tovanel {

struct BorderConfig {
  float thickness_mm = 0;
  std::string color;
  float inner_margin_mm = 0;
  std::uint32_t corner_radius_px = 0;

  friend bool operator==(const BorderConfig&, const BorderConfig&) = default;
};

struct PrintSafetyMargins {
  float top_mm = 0;
  float right_mm = 0;
  float bottom_mm = 0;
  float left_mm = 0;

  friend bool operator==(const PrintSafetyMargins&, const PrintSafetyMargins&) = default;
};

// Members in the order of the JSON keys and of the array form.
struct PrintConfig {
  std::string photo_id;
  std::string frame_id;
  std::string filter_id;
  float grain_intensity = 0;     // percent
  float vignette_intensity = 0;  // percent
  BorderConfig border;
  std::string paper_size_id;
  std::string caption;
  bool landscape = false;
  std::optional<PrintSafetyMargins> print_safety_margins;
  std::string print_quality = "normal";

  friend bool operator==(const PrintConfig&, const PrintConfig&) = default;
};

// An object with the camelCase keys (exact names, others skipped; all but the
// last two required) or an array of 9 to 11 values in member order; the
// nested records likewise, their arrays of exactly 4.
Result<PrintConfig, std::string> parse_print_config_value(const nlohmann::json& value);

struct PaperSize {
  std::string_view id;
  std::uint32_t short_mm;
  std::uint32_t long_mm;
  std::uint32_t width_px;  // portrait, at 300 dpi
  std::uint32_t height_px;
  std::uint32_t printer_paper_code;
  std::uint32_t printer_media_type;
};

// The catalogue Print Studio offers, in its order: made at build time from
// ui/src/print/printCatalog.json, which the page reads too.
extern const std::span<const PaperSize> kPaperSizes;

// What an id outside the catalogue stands for: the sides of one of its papers
// as a user-defined size.
extern const PaperSize kUnknownPaperSize;

// Compared byte for byte.
const PaperSize& find_paper_size(std::string_view id);

enum class FrameCategory { Classic, Film, Seasonal, Creative };

struct FrameEntry {
  std::string_view id;
  FrameCategory category;
};

extern const std::span<const FrameEntry> kPrintFrames;
extern const std::span<const std::string_view> kPrintFilterIds;
extern const std::span<const std::string_view> kPrintQualities;

}  // namespace tovanel
