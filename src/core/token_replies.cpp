/*
 * Turns a reply body into a typed record in two stages: the text is parsed against the record's
 * key list, then its values are laid out as pointers in that key order, whether they came as an
 * object or an array. From there both forms run through the same readers, by index. The first
 * failure ends the reading, so a caller gets a whole record or an error text.
 */
#include "core/token_replies.hpp"

#include <array>
#include <limits>

#include <nlohmann/json.hpp>

#include "common/failure_of.hpp"
#include "common/joined_text.hpp"
#include "common/json_doubled_keys.hpp"
#include "common/result.hpp"

namespace tovanel {

namespace {

using nlohmann::json;

// The members of a record under its keys, or its array's values in key order.
template <std::size_t N>
Result<std::array<const json*, N>, std::string> record_fields(
    const json& value, const std::array<std::string_view, N>& keys, std::size_t min_values,
    std::string_view record) {
  // A slot left null means the key or the trailing value was absent. The pointers lead into
  // `value`, which has to outlive them.
  std::array<const json*, N> fields{};
  if (value.is_object()) {
    for (std::size_t i = 0; i < N; ++i) {
      const auto member = value.find(keys[i]);
      if (member != value.end()) fields[i] = &*member;
    }
    return fields;
  }
  if (value.is_array()) {
    // With a minimum of 5 and 6 keys, 4 or 7 values fail here, while 5 leave the last slot null.
    if (value.size() < min_values || value.size() > N) {
      return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected " +
                             std::string(record));
    }
    for (std::size_t i = 0; i < value.size(); ++i) fields[i] = &value[i];
    return fields;
  }
  return std::unexpected("invalid type, expected " + std::string(record));
}

Result<std::string, std::string> required_text(const json* field, std::string_view key) {
  if (!field) return std::unexpected("missing field `" + std::string(key) + "`");
  if (!field->is_string()) return std::unexpected(joined_text({"`", key, "` is not a string"}));
  return field->get<std::string>();
}

Result<std::optional<std::string>, std::string> optional_text(const json* field,
                                                              std::string_view key) {
  if (!field || field->is_null()) return std::nullopt;
  if (!field->is_string()) {
    return std::unexpected("`" + std::string(key) + "` is neither a string nor null");
  }
  return field->get<std::string>();
}

// A non-negative integer up to `max`; the parser keeps those as unsigned.
Result<std::uint64_t, std::string> whole_number(const json& field, std::string_view key,
                                                std::uint64_t max) {
  // The kind is tested before the range because `get` converts without complaint: 1.5 would come
  // out as 1 and pass.
  if (!field.is_number_unsigned() || field.get<std::uint64_t>() > max) {
    return std::unexpected(
        joined_text({"`", key, "` is not an integer from 0 to ", std::to_string(max)}));
  }
  return field.get<std::uint64_t>();
}

}  // namespace

Result<LoginResponse, std::string> parse_login_response(std::string_view body) {
  static constexpr std::array<std::string_view, 6> kKeys{
      "userId",    "backendAccessToken", "backendRefreshToken",
      "tokenType", "expiresIn",          "deviceType"};
  const auto value = TRY(parse_record_text(body, kKeys));
  const auto fields = TRY(record_fields(value, kKeys, 5, "struct LoginResponse"));
  const auto& f = fields;

  LoginResponse response;
  // The order has to match the first four entries of `kKeys`, since one index picks both the key
  // and the target.
  std::string* texts[] = {&response.user_id, &response.backend_access_token,
                          &response.backend_refresh_token, &response.token_type};
  for (std::size_t i = 0; i < 4; ++i) {
    auto text = TRY(required_text(f[i], kKeys[i]));
    *texts[i] = std::move(text);
  }
  // `whole_number` takes a reference, so absence is ruled out before the dereference; a null value
  // gets past this test and fails there as not an integer.
  if (!f[4]) return std::unexpected(std::string("missing field `expiresIn`"));
  const auto expires =
      TRY(whole_number(*f[4], kKeys[4], std::numeric_limits<std::uint64_t>::max()));
  response.expires_in = expires;
  if (f[5] && !f[5]->is_null()) {
    // The limit of 255 makes the narrowing to eight bits lossless: 255 is kept, 256 fails the
    // whole reply.
    const auto device = TRY(whole_number(*f[5], kKeys[5], 255));
    response.device_type = static_cast<std::uint8_t>(device);
  }
  return response;
}

Result<RefreshResponse, std::string> parse_refresh_response(std::string_view body) {
  static constexpr std::array<std::string_view, 4> kKeys{
      "backendAccessToken", "backendRefreshToken", "userId", "tokenType"};
  const auto value = TRY(parse_record_text(body, kKeys));
  const auto fields = TRY(record_fields(value, kKeys, 4, "struct RefreshResponse"));
  const auto& f = fields;

  RefreshResponse response;
  auto access = TRY(required_text(f[0], kKeys[0]));
  response.backend_access_token = std::move(access);
  // Shifted by one against `kKeys`, whose first entry is the required access token: index 1 fills
  // `optionals[0]`, the refresh token.
  std::optional<std::string>* optionals[] = {&response.backend_refresh_token, &response.user_id,
                                             &response.token_type};
  for (std::size_t i = 1; i < 4; ++i) {
    auto text = TRY(optional_text(f[i], kKeys[i]));
    *optionals[i - 1] = std::move(text);
  }
  return response;
}

}  // namespace tovanel
