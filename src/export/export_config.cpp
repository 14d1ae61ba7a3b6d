#include "export/export_config.hpp"

#include <array>
#include <limits>
#include <string_view>

#include <fmt/format.h>

namespace tovanel {

using nlohmann::json;

namespace {

using Result = std::expected<void, std::string>;

std::unexpected<std::string> wrong_kind(std::string_view key, std::string_view expected) {
  return std::unexpected(fmt::format("invalid value for \"{}\": expected {}", key, expected));
}

// A whole number written without fraction or exponent, within T's range.
template <class T>
Result read_integer(const json& v, std::string_view key, std::string_view kind, T& out) {
  constexpr auto kLow = static_cast<std::int64_t>(std::numeric_limits<T>::min());
  constexpr auto kHigh = static_cast<std::int64_t>(std::numeric_limits<T>::max());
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

Result read_bool(const json& v, std::string_view key, bool& out) {
  if (!v.is_boolean()) return wrong_kind(key, "true or false");
  out = v.get<bool>();
  return {};
}

// `read(value, member index)` for each member present: all of an array, or
// the object's members by name.
template <std::size_t N, class Read>
Result read_members(const json& value, const std::array<std::string_view, N>& keys,
                    std::size_t required, std::string_view record, Read read) {
  if (value.is_array()) {
    if (value.size() < required || value.size() > N) {
      return std::unexpected(
          fmt::format("invalid length {} for {}, expected {}", value.size(), record,
                      required == N ? fmt::format("{} elements", N)
                                    : fmt::format("{} to {} elements", required, N)));
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto done = read(value[i], i); !done) return done;
    }
    return {};
  }
  if (!value.is_object()) {
    return std::unexpected(
        fmt::format("invalid type for {}: expected an object or an array", record));
  }
  for (std::size_t i = 0; i < N; ++i) {
    const auto member = value.find(keys[i]);
    if (member == value.end()) continue;
    if (auto done = read(*member, i); !done) return done;
  }
  return {};
}

constexpr std::array<std::string_view, 3> kResizeKeys = {"width", "height", "keepAspect"};
constexpr std::array<std::string_view, 4> kConfigKeys = {"rotateDegrees", "resize", "format",
                                                         "quality"};

std::expected<ResizeSpec, std::string> read_resize(const json& value) {
  ResizeSpec spec;
  std::array<bool, 3> seen{};
  auto read = [&](const json& v, std::size_t i) -> Result {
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
  if (auto done = read_members(value, kResizeKeys, 3, "ResizeSpec", read); !done) {
    return std::unexpected(done.error());
  }
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (!seen[i]) return std::unexpected(fmt::format("missing key \"{}\"", kResizeKeys[i]));
  }
  return spec;
}

}  // namespace

std::expected<ExportConfig, std::string> parse_export_config_value(const json& value) {
  ExportConfig config;
  bool has_format = false;
  auto read = [&](const json& v, std::size_t i) -> Result {
    switch (i) {
      case 0:
        return read_integer(v, kConfigKeys[i], "a signed 32-bit integer", config.rotate_degrees);
      case 1: {
        if (v.is_null()) {
          config.resize.reset();
          return {};
        }
        auto spec = read_resize(v);
        if (!spec) return std::unexpected(spec.error());
        config.resize = *spec;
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
  if (auto done = read_members(value, kConfigKeys, 3, "ExportConfig", read); !done) {
    return std::unexpected(done.error());
  }
  if (!has_format) return std::unexpected(std::string("missing key \"format\""));
  return config;
}

}  // namespace tovanel
