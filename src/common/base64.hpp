#pragma once
#include <span>
#include <string>

namespace tovanel {

// Standard Base64 (RFC 4648), padded with "=", without line breaks.
std::string base64_encode(std::span<const unsigned char> bytes);

}  // namespace tovanel
