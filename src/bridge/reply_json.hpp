#pragma once
// Turning a body's value into the JSON text of its reply, and a body's failure
// into the rejection text.
#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/command_error.hpp"
#include "common/json_text.hpp"
#include "common/result.hpp"

namespace tovanel {

// The reply when writing fails is the writer's message.
using ReplyText = Result<std::string, std::string>;

ReplyText reply_json(std::monostate);
// Only a real bool: a pointer or number must not turn into one silently.
template <std::same_as<bool> B>
ReplyText reply_json(B value) {
  return std::string(value ? "true" : "false");
}
ReplyText reply_json(std::uint32_t value);
ReplyText reply_json(std::uint64_t value);
ReplyText reply_json(const std::string& value);
ReplyText reply_json(const std::vector<std::string>& values);
ReplyText reply_json(const nlohmann::json& value);
ReplyText reply_json(const nlohmann::ordered_json& value);
ReplyText reply_json(JsonText value);

template <class T>
ReplyText reply_json(const std::optional<T>& value) {
  if (!value) return std::string("null");
  return reply_json(*value);
}

// A record type opts in by declaring, next to itself, either
// `ReplyText reply_json(const T&)` or `JsonText to_reply_json(const T&)` (or
// one returning ReplyText); both are found by argument-dependent lookup.
template <class T>
ReplyText write_reply(T&& value) {
  if constexpr (requires { reply_json(std::forward<T>(value)); }) {
    return reply_json(std::forward<T>(value));
  } else {
    using Written = decltype(to_reply_json(std::forward<T>(value)));
    if constexpr (std::same_as<Written, JsonText>) {
      return to_reply_json(std::forward<T>(value)).text;
    } else {
      return to_reply_json(std::forward<T>(value));
    }
  }
}

}  // namespace tovanel
