#pragma once
// AWS Signature Version 4 for object-store GET requests, signature in the
// query string.
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovanel {

std::array<std::uint8_t, 32> hmac_sha256(std::string_view key, std::string_view message);

// Every byte but A-Z a-z 0-9 - . _ ~ as "%XX", upper-case hex.
std::string sigv4_uri_encode(std::string_view text);

// Each "/"-separated piece of the key encoded on its own; empty pieces kept.
std::string encode_object_key_path(std::string_view key);
// "/" + bucket + "/" + the encoded key; the bucket is taken as it is.
std::string object_path(std::string_view bucket, std::string_view key);

struct PresignInput {
  std::string canonical_uri;
  std::string host;  // as the request sends it, with a non-default port
  std::string access_key;
  std::string secret_key;
  std::string region;
  std::chrono::system_clock::time_point at;
  std::chrono::seconds expires{900};
};

struct PresignedQuery {
  std::string amz_date;
  std::string credential;  // access key + "/" + scope
  std::string expires;
  std::string signature;  // 64 lower-case hex digits
};

PresignedQuery presign_sigv4(const PresignInput& input);

}  // namespace tovanel
