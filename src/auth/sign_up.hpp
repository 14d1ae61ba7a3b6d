#pragma once
// A new account from the desktop's sign-up page, signed in at once and marked
// with device type 2, the type of accounts made in the desktop program.
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "auth/sign_in.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"

namespace tovanel {

// The command's argument and, unchanged, the backend's request body.
struct SignupRequest {
  std::string user_id;
  std::string password;
  std::string name;
  std::string nickname;
  std::string phone_number;
  std::string region;
  std::optional<std::string> linked_id;
  std::optional<std::string> referrer_id;

  friend bool operator==(const SignupRequest&, const SignupRequest&) = default;
};

// An object under the exact keys (others skipped; the last two may be absent
// or null) or an array of exactly 8 values in field order. The value of a
// parsed object holds each key once: the bridge catches a doubled one.
Result<SignupRequest, std::string> parse_signup_request(const nlohmann::json& value);

// Compact JSON in field order; linkedId and referrerId only when present.
std::string serialize_signup_request(const SignupRequest& request);

// Checks the form, creates the account, signs in with the id and password as
// given and marks the signed-in account with device type 2.
BackendStateResult signup_pc(AppContext& app, const SignupRequest& request);

}  // namespace tovanel
