/*
 * Computes the query values of a presigned GET. object_path gives a path already encoded as
 * canonical_uri needs it; presign_sigv4 puts it into the canonical request unchanged, hashes that,
 * and signs the hash with a key derived from the secret. The path, host and query actually sent
 * must match the signed text byte for byte, or the store computes another signature.
 */
#include "storage/object_store/sigv4.hpp"

#include "common/hex.hpp"
#include "common/joined_text.hpp"
#include "common/text_escapes.hpp"
#include "common/sha256.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>

namespace tovanel {
namespace {

// A view, not a copy: the array must outlive it, which is why each derived key below has a named
// variable.
std::string_view as_text(const std::array<std::uint8_t, 32>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::array<std::uint8_t, 32> hmac_sha256(std::string_view key, std::string_view message) {
  std::array<std::uint8_t, 32> out{};
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), out.data(), &length);
  return out;
}

std::string sigv4_uri_encode(std::string_view text) {
  return percent_encoded(text, kUriUnreservedEncoding);
}

std::string encode_object_key_path(std::string_view key) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = key.find('/', start);
    // Without a further slash the count is huge and substr stops at the end of the key. "a b//c"
    // gives "a%20b//c".
    out += sigv4_uri_encode(key.substr(start, slash - start));
    if (slash == std::string_view::npos) break;
    out.push_back('/');
    start = slash + 1;
  }
  return out;
}

std::string object_path(std::string_view bucket, std::string_view key) {
  return joined_text({"/", bucket, "/", encode_object_key_path(key)});
}

PresignedQuery presign_sigv4(const PresignInput& input) {
  // One clock reading gives both the date and the time, also at midnight.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(input.at);
  const auto day = std::chrono::floor<std::chrono::days>(seconds);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{seconds - day};
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  const std::string amz_date = stamp;
  // The first eight characters are the date: "20260102T030405Z" gives "20260102". Cutting it from
  // the stamp keeps the two in step.
  const std::string date_stamp = amz_date.substr(0, 8);
  const std::string scope = date_stamp + "/" + input.region + "/s3/aws4_request";
  const std::string credential = input.access_key + "/" + scope;
  const std::string expires = std::to_string(input.expires.count());

  // The names are already in ascending byte order.
  const std::string canonical_query =
      "X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=" + sigv4_uri_encode(credential) +
      "&X-Amz-Date=" + sigv4_uri_encode(amz_date) + "&X-Amz-Expires=" + sigv4_uri_encode(expires) +
      "&X-Amz-SignedHeaders=host";
  // The empty line closes the header block, and "host" after it repeats the signed header list, so
  // signing another header means changing both and the query above. The body is not hashed.
  const std::string canonical_request = "GET\n" + input.canonical_uri + "\n" + canonical_query +
                                        "\nhost:" + input.host + "\n\nhost\nUNSIGNED-PAYLOAD";
  const std::string string_to_sign =
      "AWS4-HMAC-SHA256\n" + amz_date + "\n" + scope + "\n" + sha256_hex(canonical_request);

  // Each step is keyed with the raw 32 bytes of the one before, not their hex form. Date, region,
  // service and closing word must have the same values and order as in scope.
  const auto k_date = hmac_sha256("AWS4" + input.secret_key, date_stamp);
  const auto k_region = hmac_sha256(as_text(k_date), input.region);
  const auto k_service = hmac_sha256(as_text(k_region), "s3");
  const auto k_signing = hmac_sha256(as_text(k_service), "aws4_request");
  const auto signature = hmac_sha256(as_text(k_signing), string_to_sign);
  // The credential is returned unencoded, while the signed query holds it with "/" as "%2F"; the
  // address must carry the encoded form.
  return PresignedQuery{amz_date, credential, expires, hex_lower(signature)};
}

}  // namespace tovanel
