/*
 * Turns a JSON value into a PrintConfig, checking the kind of each member, and looks up paper
 * sizes by id. The parsers give read_record_members a table of keys and a lambda; the lambda
 * receives a member's value with its index in the table and stores it in the matching field. The
 * small read functions write their target only on success, and TRY passes the first error up, so
 * the caller gets a complete record or a message.
 */
#include "print/print_config.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/failure_of.hpp"
#include "common/json_record_members.hpp"
#include "common/result.hpp"

namespace tovanel {

using nlohmann::json;

namespace {

using ReadResult = Result<void, std::string>;

std::unexpected<std::string> wrong_kind(std::string_view key, std::string_view expected) {
  return std::unexpected(fmt::format("invalid type for `{}`: expected {}", key, expected));
}

ReadResult read_text(const json& v, std::string_view key, std::string& out) {
  if (!v.is_string()) return wrong_kind(key, "a string");
  out = v.get<std::string>();
  return {};
}

ReadResult read_float(const json& v, std::string_view key, float& out) {
  // Whole numbers pass too: 5 is read as 5.0.
  if (!v.is_number()) return wrong_kind(key, "a number");
  out = static_cast<float>(v.get<double>());
  return {};
}

ReadResult read_u32(const json& v, std::string_view key, std::uint32_t& out) {
  // The JSON library keeps integers as signed or unsigned depending on how the value was made, so
  // both are handled. 4294967295 is accepted; 4294967296, -1 and 5.0 are refused, the last because
  // it is stored as floating point.
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n <= std::numeric_limits<std::uint32_t>::max()) {
      out = static_cast<std::uint32_t>(n);
      return {};
    }
  } else if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
    const auto n = v.get<std::int64_t>();
    if (n <= std::int64_t{std::numeric_limits<std::uint32_t>::max()}) {
      out = static_cast<std::uint32_t>(n);
      return {};
    }
  }
  return wrong_kind(key, "an unsigned 32-bit integer");
}

// The order of each key table is tied to the code that reads it: an index here is a case number or
// array position there. Moving a key without its counterpart would fill the wrong field.
constexpr std::array<std::string_view, 4> kBorderKeys = {"thicknessMm", "color", "innerMarginMm",
                                                         "cornerRadiusPx"};
constexpr std::array<std::string_view, 4> kMarginKeys = {"topMm", "rightMm", "bottomMm", "leftMm"};
constexpr std::array<std::string_view, 11> kConfigKeys = {
    "photoId",     "frameId", "filterId",  "grainIntensity",     "vignetteIntensity", "border",
    "paperSizeId", "caption", "landscape", "printSafetyMargins", "printQuality"};

Result<BorderConfig, std::string> read_border(const json& value) {
  BorderConfig border;
  auto read = [&](const json& v, std::size_t i) -> ReadResult {
    switch (i) {
      case 0:
        return read_float(v, kBorderKeys[i], border.thickness_mm);
      case 1:
        return read_text(v, kBorderKeys[i], border.color);
      case 2:
        return read_float(v, kBorderKeys[i], border.inner_margin_mm);
      default:
        return read_u32(v, kBorderKeys[i], border.corner_radius_px);
    }
  };
  TRY(read_record_members(value, kBorderKeys, 4, "BorderConfig", MissingMember::Refused, read));
  return border;
}

Result<PrintSafetyMargins, std::string> read_margins(const json& value) {
  PrintSafetyMargins margins;
  // Listed in the order of kMarginKeys, so that index 1, "rightMm", writes right_mm.
  std::array<float*, 4> members = {&margins.top_mm, &margins.right_mm, &margins.bottom_mm,
                                   &margins.left_mm};
  auto read = [&](const json& v, std::size_t i) -> ReadResult {
    return read_float(v, kMarginKeys[i], *members[i]);
  };
  TRY(read_record_members(value, kMarginKeys, 4, "PrintSafetyMargins", MissingMember::Refused,
                          read));
  return margins;
}

}  // namespace

Result<PrintConfig, std::string> parse_print_config_value(const json& value) {
  PrintConfig config;
  auto read = [&](const json& v, std::size_t i) -> ReadResult {
    const auto key = kConfigKeys[i];
    switch (i) {
      case 0:
        return read_text(v, key, config.photo_id);
      case 1:
        return read_text(v, key, config.frame_id);
      case 2:
        return read_text(v, key, config.filter_id);
      case 3:
        return read_float(v, key, config.grain_intensity);
      case 4:
        return read_float(v, key, config.vignette_intensity);
      case 5: {
        // TRY leaves only this lambda, with the error as its result. The border is read whole
        // before it is assigned.
        auto border = TRY(read_border(v));
        config.border = std::move(border);
        return {};
      }
      case 6:
        return read_text(v, key, config.paper_size_id);
      case 7:
        return read_text(v, key, config.caption);
      case 8:
        if (!v.is_boolean()) return wrong_kind(key, "a boolean");
        config.landscape = v.get<bool>();
        return {};
      case 9: {
        // An explicit null is accepted and leaves the member at its default.
        if (v.is_null()) return {};
        auto margins = TRY(read_margins(v));
        config.print_safety_margins = margins;
        return {};
      }
      default:
        return read_text(v, key, config.print_quality);
    }
  };
  // The 9 sets the first nine keys, photoId to landscape, apart from printSafetyMargins and
  // printQuality, so a new key's place in the table matters.
  TRY(read_record_members(value, kConfigKeys, 9, "PrintConfig", MissingMember::Refused, read));
  return config;
}

const PaperSize& find_paper_size(std::string_view id) {
  // Ids are compared exactly, case included. Parsing does not check paper_size_id, so an unlisted
  // id gets this far and yields kUnknownPaperSize rather than an error.
  const auto found = std::ranges::find(kPaperSizes, id, &PaperSize::id);
  return found == kPaperSizes.end() ? kUnknownPaperSize : *found;
}

}  // namespace tovanel
