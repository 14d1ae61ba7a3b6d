/*
 * Asks the backend whether a user id or nickname is free and reduces the answer to one bool, true
 * for free. Both public checks go through run_check and differ only in the Check record they pass.
 * Reading the reply is kept apart in parse_availability_response, which needs no network. A reply
 * that settles nothing becomes a CommandError, not a guess.
 */
#include "auth/availability.hpp"

#include <chrono>
#include <initializer_list>

#include <nlohmann/json.hpp>

#include "auth/service_unreachable.hpp"
#include "common/command_error.hpp"
#include "common/unicode_space.hpp"
#include "core/backend_endpoint.hpp"

namespace tovanel {

namespace {

using namespace std::chrono_literals;

// What sets one check apart: blank_code is the error for a blank value, body_key names the value
// in the request, and field_key goes into the errors made from a reply.
struct Check {
  const char* blank_code;
  std::string_view path;
  std::string_view body_key;
  std::string_view field_key;
};

constexpr Check kUserIdCheck{"AUTH_USER_ID_REQUIRED", "/api/auth/check-id", "userId",
                             "labels.signup.userId"};
constexpr Check kNicknameCheck{"AUTH_NICKNAME_REQUIRED", "/api/auth/check-nickname", "nickname",
                               "labels.signup.nickname"};

std::unexpected<CommandError> fail(CommandError error) {
  return std::unexpected(std::move(error));
}

// Tries the keys in the order given and skips one whose value is not a boolean: {"available":
// "yes", "isAvailable": false} gives false. nullopt means that no key held a boolean.
std::optional<bool> first_bool(const nlohmann::json& object,
                               std::initializer_list<std::string_view> keys) {
  for (const auto key : keys) {
    const auto member = object.find(key);
    if (member != object.end() && member->is_boolean()) return member->get<bool>();
  }
  return std::nullopt;
}

AvailabilityResult run_check(AppContext& app, const Check& check, std::string_view value) {
  const std::string_view trimmed = trim_unicode_space(value);
  // A blank value is refused before a client is made, so it costs no request.
  if (trimmed.empty()) return fail(CommandError(check.blank_code));
  auto client = HttpClient::create({.total_timeout = 10s});
  if (!client) return fail(CommandError("AUTH_DUP_CHECK_CLIENT_INIT_FAILED"));
  nlohmann::json body;
  body[std::string(check.body_key)] = trimmed;
  // dump throws on invalid UTF-8 by default; the replace handler puts U+FFFD in its place.
  auto reply =
      client->post_json(backend_base_url(app.env) + std::string(check.path),
                        body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (!reply) {
    return fail(service_unreachable(app, "availability check", reply.error()));
  }
  return parse_availability_response(*reply, check.field_key);
}

}  // namespace

AvailabilityResult parse_availability_response(const HttpResponse& response,
                                               std::string_view field_key) {
  // Tested before the success check, which would turn this answer into a failure.
  if (response.status == 409) return false;
  if (!is_success_status(response.status)) {
    return fail(CommandError("AUTH_DUP_CHECK_FAILED")
                    .with_param_str("fieldKey", field_key)
                    .with_param_u16("status", static_cast<std::uint16_t>(response.status)));
  }
  const auto value = nlohmann::json::parse(response.body, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) {
    return fail(
        CommandError("AUTH_DUP_CHECK_RESPONSE_INVALID").with_param_str("fieldKey", field_key));
  }
  if (value.is_object()) {
    // The condition asks whether a boolean was found, not whether it is true: {"available": false}
    // enters and returns false. This group also wins over the inverted one below.
    if (auto available = first_bool(value, {"available", "isAvailable", "is_available"})) {
      return *available;
    }
    if (auto taken = first_bool(value, {"duplicate", "isDuplicate", "is_duplicate", "exists"})) {
      return !*taken;
    }
  }
  return fail(
      CommandError("AUTH_DUP_CHECK_AVAILABILITY_MISSING").with_param_str("fieldKey", field_key));
}

AvailabilityResult check_user_id_available(AppContext& app, const std::string& user_id) {
  return run_check(app, kUserIdCheck, user_id);
}

AvailabilityResult check_nickname_available(AppContext& app, const std::string& nickname) {
  return run_check(app, kNicknameCheck, nickname);
}

}  // namespace tovanel
