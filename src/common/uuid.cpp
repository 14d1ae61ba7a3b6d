/*
 * Fills 16 bytes from OpenSSL's generator, overwrites the version and variant bits, then prints
 * them as hex with dashes.
 */
#include "common/uuid.hpp"

#include <openssl/rand.h>

#include <array>
#include <cstdint>

#include "common/hex.hpp"

namespace tovanel {

Result<std::string, std::string> random_uuid_v4() {
  std::array<std::uint8_t, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return std::unexpected(std::string("random number generator failed"));
  }
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  // The low six bits stay random under a leading binary 10, so 0xff becomes 0xbf.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    append_hex_byte(out, bytes[i]);
  }
  return out;
}

}  // namespace tovanel
