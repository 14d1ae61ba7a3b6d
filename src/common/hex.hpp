#pragma once
// Bytes as hexadecimal digits, two per byte, high nibble first.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovanel {

enum class HexCase { lower, upper };

void append_hex(std::string& out, std::span<const std::uint8_t> bytes,
                HexCase letters = HexCase::lower);
void append_hex_byte(std::string& out, std::uint8_t byte, HexCase letters = HexCase::lower);
std::string hex_lower(std::span<const std::uint8_t> bytes);

// The bytes of an even number of hex digits of either case; nullopt for
// anything else.
std::optional<std::vector<std::uint8_t>> bytes_from_hex(std::string_view text);

}  // namespace tovanel
