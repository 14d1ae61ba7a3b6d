#pragma once
// The backend's sign-in and token-refresh replies, read strictly: exact keys,
// others ignored, a record key given twice, a missing required key or a value
// of the wrong kind fails. Each also reads as an array in field order.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tovanel {

struct LoginResponse {
  std::string user_id;
  std::string backend_access_token;
  std::string backend_refresh_token;
  std::string token_type;
  std::uint64_t expires_in = 0;
  std::optional<std::uint8_t> device_type;  // absent or null: none
};

// An object, or an array of 5 or 6 values.
Result<LoginResponse, std::string> parse_login_response(std::string_view body);

struct RefreshResponse {
  std::string backend_access_token;
  std::optional<std::string> backend_refresh_token;  // absent or null: none
  std::optional<std::string> user_id;
  std::optional<std::string> token_type;
};

// An object, or an array of exactly 4 values.
Result<RefreshResponse, std::string> parse_refresh_response(std::string_view body);

}  // namespace tovanel
