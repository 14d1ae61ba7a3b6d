/*
 * Reads the export settings through `read_record_members`, which hands each member to a callback
 * with its index in the key list; a switch on that index picks the field. Absent members keep
 * their struct defaults, so each reader notes which required ones it has seen and checks them
 * after the walk. A resize is read by the same means, nested inside.
 */
#include "export/export_config.hpp"

#include <array>
#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "common/failure_of.hpp"
#include "common/json_record_members.hpp"
#include "common/result.hpp"

namespace tovanel {

using nlohmann::json;

namespace {

using ReadResult = Result<void, std::string>;

std::unexpected<std::string> wrong_kind(std::string_view key, std::string_view expected) {
  return std::unexpected(fmt::format("invalid value for \"{}\": expected {}", key, expected));
}

// A whole number written without fraction or exponent, within T's range.
template <class T>
ReadResult read_integer(const json& v, std::string_view key, std::string_view kind, T& out) {
  // Both limits fit a signed 64-bit value for the types used here, the widest being
  // `std::uint32_t`; with `std::uint64_t`, `kHigh` would become -1.
  constexpr auto kLow = static_cast<std::int64_t>(std::numeric_limits<T>::min());
  constexpr auto kHigh = static_cast<std::int64_t>(std::numeric_limits<T>::max());
  // The JSON library's `is_number_integer` holds for unsigned values too, so this test comes
  // first. For quality, 100 passes, 256 falls through to the error, and -1 takes the second branch
  // and fails against `kLow`, which is 0.
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(kHigh)) {
      out = static_cast<T>(n);
      return {};
    }
  } else if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    if (n >= kLow && n <= kHigh) {
      out = static_cast<T>(n);
      return {};
    }
  }
  return wrong_kind(key, kind);
}

ReadResult read_bool(const json& v, std::string_view key, bool& out) {
  if (!v.is_boolean()) return wrong_kind(key, "true or false");
  out = v.get<bool>();
  return {};
}

// Positions matter in both lists: they are the case numbers in the readers below and the order of
// the array form.
constexpr std::array<std::string_view, 3> kResizeKeys = {"width", "height", "keepAspect"};
constexpr std::array<std::string_view, 4> kConfigKeys = {"rotateDegrees", "resize", "format",
                                                         "quality"};

Result<ResizeSpec, std::string> read_resize(const json& value) {
  ResizeSpec spec;
  // Tells a member sent as 0 or false from one never sent, which the defaults in `spec` cannot.
  std::array<bool, 3> seen{};
  auto read = [&](const json& v, std::size_t i) -> ReadResult {
    seen[i] = true;
    switch (i) {
      case 0:
        return read_integer(v, kResizeKeys[i], "an unsigned 32-bit integer", spec.width);
      case 1:
        return read_integer(v, kResizeKeys[i], "an unsigned 32-bit integer", spec.height);
      default:
        return read_bool(v, kResizeKeys[i], spec.keep_aspect);
    }
  };
  TRY(read_record_members(value, kResizeKeys, 3, "ResizeSpec", MissingMember::Skipped, read));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (!seen[i]) return std::unexpected(fmt::format("missing key \"{}\"", kResizeKeys[i]));
  }
  return spec;
}

}  // namespace

Result<ExportConfig, std::string> parse_export_config_value(const json& value) {
  ExportConfig config;
  bool has_format = false;
  auto read = [&](const json& v, std::size_t i) -> ReadResult {
    switch (i) {
      case 0:
        return read_integer(v, kConfigKeys[i], "a signed 32-bit integer", config.rotate_degrees);
      case 1: {
        if (v.is_null()) {
          config.resize.reset();
          return {};
        }
        auto spec = TRY(read_resize(v));
        config.resize = spec;
        return {};
      }
      case 2:
        if (!v.is_string()) return wrong_kind(kConfigKeys[i], "a string");
        config.format = v.get<std::string>();
        has_format = true;
        return {};
      default:
        return read_integer(v, kConfigKeys[i], "an unsigned 8-bit integer", config.quality);
    }
  };
  // The minimum of 3 lets an array leave off quality, which then stays at 100.
  TRY(read_record_members(value, kConfigKeys, 3, "ExportConfig", MissingMember::Skipped, read));
  if (!has_format) return std::unexpected(std::string("missing key \"format\""));
  return config;
}

}  // namespace tovanel
