#pragma once
// One print of one photo as Print Studio describes it, its JSON reader, and
// the catalogues of ids that the page and the native side share.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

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
std::expected<PrintConfig, std::string> parse_print_config_value(const nlohmann::json& value);

struct PaperSize {
  std::string_view id;
  std::uint32_t short_mm;
  std::uint32_t long_mm;
  std::uint32_t width_px;  // portrait, at 300 dpi
  std::uint32_t height_px;
  std::uint32_t printer_paper_code;
  std::uint32_t printer_media_type;
};

// In Print Studio's order.
inline constexpr std::array<PaperSize, 5> kPaperSizes = {{
    {"kg", 102, 152, 1205, 1795, 41, 3},
    {"2l", 127, 178, 1500, 2102, 256, 3},
    {"a4", 210, 297, 2480, 3508, 9, 1},
    {"l", 89, 127, 1051, 1500, 256, 3},
    {"square", 127, 127, 1500, 1500, 256, 3},
}};

// What an id outside the catalogue stands for: the "kg" sheet as a
// user-defined size.
inline constexpr PaperSize kUnknownPaperSize = {"", 102, 152, 1205, 1795, 256, 3};

// Compared byte for byte.
const PaperSize& find_paper_size(std::string_view id);

enum class FrameCategory { Classic, Film, Seasonal, Creative };

struct FrameEntry {
  std::string_view id;
  FrameCategory category;
};

inline constexpr std::array<FrameEntry, 22> kPrintFrames = {{
    {"classic", FrameCategory::Classic},     {"museum", FrameCategory::Classic},
    {"modern", FrameCategory::Classic},      {"minimal", FrameCategory::Classic},
    {"polaroid", FrameCategory::Film},       {"film_strip", FrameCategory::Film},
    {"kraft", FrameCategory::Film},          {"spring", FrameCategory::Seasonal},
    {"autumn", FrameCategory::Seasonal},     {"winter", FrameCategory::Seasonal},
    {"double_mat", FrameCategory::Classic},  {"gold_ornate", FrameCategory::Classic},
    {"silver", FrameCategory::Classic},      {"wood", FrameCategory::Classic},
    {"vintage_paper", FrameCategory::Film},  {"summer", FrameCategory::Seasonal},
    {"watercolor", FrameCategory::Creative}, {"glass", FrameCategory::Creative},
    {"neon", FrameCategory::Creative},       {"rainbow", FrameCategory::Creative},
    {"lace", FrameCategory::Creative},       {"blueprint", FrameCategory::Creative},
}};

inline constexpr std::array<std::string_view, 12> kPrintFilterIds = {
    "none",     "bw",     "bw_drama", "vintage", "portra",   "kodak_gold",
    "fuji_pro", "velvia", "airy",     "moody",   "dramatic", "fade"};

inline constexpr std::array<std::string_view, 3> kPrintQualities = {"draft", "normal", "high"};

}  // namespace tovanel
