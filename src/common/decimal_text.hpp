#pragma once
// Unsigned decimal numbers as plain text writes them.
#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace tovanel {

// Decimal digits and nothing else, after at most one leading "+"; none for any
// other text or a number too large for `Number`.
template <class Number>
std::optional<Number> parse_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace tovanel
