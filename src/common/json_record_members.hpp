#pragma once
// The members of a record given as JSON: either an array of the values in
// declaration order, or an object of them by key.
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace tovanel {

// What an object without one of the first `required` keys is.
enum class MissingMember {
  Skipped,  // read on; the reader checks afterwards
  Refused,  // "missing field `key`"
};

// Calls `read(value, member index)` for each member given, in key order for an
// object. An array must hold from `required` to all of the members.
template <class Read>
Result<void, std::string> read_record_members(const nlohmann::json& value,
                                              std::span<const std::string_view> keys,
                                              std::size_t required, std::string_view record,
                                              MissingMember missing, Read read) {
  const std::size_t all = keys.size();
  if (value.is_array()) {
    if (value.size() < required || value.size() > all) {
      return std::unexpected(
          fmt::format("invalid length {} for {}, expected {}", value.size(), record,
                      required == all ? fmt::format("{} elements", all)
                                      : fmt::format("{} to {} elements", required, all)));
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
  for (std::size_t i = 0; i < all; ++i) {
    const auto member = value.find(keys[i]);
    if (member == value.end()) {
      if (missing == MissingMember::Refused && i < required) {
        return std::unexpected(fmt::format("missing field `{}`", keys[i]));
      }
      continue;
    }
    if (auto done = read(*member, i); !done) return done;
  }
  return {};
}

}  // namespace tovanel
