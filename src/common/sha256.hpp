#pragma once
// SHA-256 of bytes in memory or of a file.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tovanel {

using Sha256Digest = std::array<std::uint8_t, 32>;

// The digest of the parts one after another. A digest in memory fails only when
// memory runs out, which throws std::bad_alloc as any allocation would.
Sha256Digest sha256(std::initializer_list<std::string_view> parts);
inline Sha256Digest sha256(std::string_view text) {
  return sha256({text});
}
std::string sha256_hex(std::string_view text);

// Read in pieces, so a large file is never held whole. Fails with the reason
// when the file cannot be read.
Result<std::string, std::string> file_sha256_hex(const std::filesystem::path& file);

}  // namespace tovanel
