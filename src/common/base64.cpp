#include "common/base64.hpp"

#include <openssl/evp.h>

#include <algorithm>

namespace tovanel {

std::string base64_encode(std::span<const unsigned char> bytes) {
  // One more byte for the NUL that EVP_EncodeBlock writes after its output.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  std::size_t written = 0;
  // EVP_EncodeBlock takes an int length: feed it in whole 3-byte groups.
  constexpr std::size_t kChunk = std::size_t{3} * 1024 * 1024;
  for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
    const std::size_t length = std::min(kChunk, bytes.size() - at);
    written += static_cast<std::size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written), bytes.data() + at,
                        static_cast<int>(length)));
  }
  out.resize(written);
  return out;
}

}  // namespace tovanel
