/*
 * Converts between bytes and hex text; the appending functions add to what `out` already holds.
 */
#include "common/hex.hpp"

#include <charconv>

namespace tovanel {

void append_hex_byte(std::string& out, std::uint8_t byte, HexCase letters) {
  static constexpr char kLower[] = "0123456789abcdef";
  static constexpr char kUpper[] = "0123456789ABCDEF";
  const char* digits = letters == HexCase::lower ? kLower : kUpper;
  // 0x4F gives index 4, then index 15: "4f", or "4F" in upper case.
  out.push_back(digits[byte >> 4]);
  out.push_back(digits[byte & 0x0F]);
}

void append_hex(std::string& out, std::span<const std::uint8_t> bytes, HexCase letters) {
  out.reserve(out.size() + bytes.size() * 2);
  for (const std::uint8_t byte : bytes) append_hex_byte(out, byte, letters);
}

std::string hex_lower(std::span<const std::uint8_t> bytes) {
  std::string out;
  append_hex(out, bytes);
  return out;
}

std::optional<std::vector<std::uint8_t>> bytes_from_hex(std::string_view text) {
  // Empty text passes and gives an empty vector, not nullopt.
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out(text.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char* first = text.data() + 2 * i;
    const auto [end, error] = std::from_chars(first, first + 2, out[i], 16);
    // Parsing "4g" succeeds with 4 but stops after one character, so the end must be checked as
    // well as the error.
    if (error != std::errc() || end != first + 2) return std::nullopt;
  }
  return out;
}

}  // namespace tovanel
