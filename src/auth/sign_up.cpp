/*
 * Creates an account on the backend and signs straight in to it. parse_signup_request turns the
 * page's JSON into a SignupRequest; signup_pc checks the form, posts it and then calls login with
 * the same id and password, so tokens, guest rows and state take the usual sign-in path.
 * Afterwards device type 2 replaces whatever login loaded. If the account is made but the sign-in
 * fails, the caller gets login's error.
 */
#include "auth/sign_up.hpp"

#include <array>
#include <chrono>
#include <string_view>

#include "auth/service_unreachable.hpp"
#include "common/command_error.hpp"
#include "common/http_client.hpp"
#include "common/joined_text.hpp"
#include "common/unicode_space.hpp"
#include "common/utf8_text.hpp"
#include "core/backend_endpoint.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/user_records.hpp"

namespace tovanel {

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The order matters: the array form is read by position, the first six keys line up with
// `required` in parse_signup_request and the last two with `optional`. A new key means changing
// those lists and kRequiredSignupFields as well.
constexpr std::array<std::string_view, 8> kSignupKeys{
    "userId", "password", "name", "nickname", "phoneNumber", "region", "linkedId", "referrerId"};
constexpr std::size_t kRequiredSignupFields = 6;
constexpr std::size_t kMaxFailureMessageChars = 200;

std::unexpected<CommandError> fail(CommandError error) {
  return std::unexpected(std::move(error));
}

// Counts characters, not bytes: five Korean syllables take 15 bytes in UTF-8 and count as 5. Both
// bounds are inclusive.
bool char_count_within(std::string_view text, std::size_t min, std::size_t max) {
  const std::size_t count = utf8_char_count(text);
  return count >= min && count <= max;
}

// Reports the first problem only. The id is measured without surrounding blanks and the password
// as typed: "  abc" has 3 characters as an id and is refused, but 5 as a password and passes.
std::optional<CommandError> form_problem(const SignupRequest& request) {
  if (!char_count_within(trim_unicode_space(request.user_id), 5, 15)) {
    return CommandError("AUTH_USER_ID_LENGTH");
  }
  if (!char_count_within(request.password, 5, 20)) return CommandError("AUTH_PASSWORD_LENGTH");
  if (is_blank(request.name)) return CommandError("AUTH_NAME_REQUIRED");
  if (is_blank(request.nickname)) return CommandError("AUTH_NICKNAME_REQUIRED");
  if (is_blank(request.phone_number)) return CommandError("AUTH_PHONE_REQUIRED");
  if (is_blank(request.region)) return CommandError("AUTH_REGION_REQUIRED");
  return std::nullopt;
}

// Picks the most telling text there is: the server's own message, else the start of the body, else
// the status alone.
CommandError refused_sign_up(long status, std::string_view body) {
  const auto code = static_cast<std::uint16_t>(status);
  const std::string text = utf8_lossy(body);
  if (const auto message = server_error_message(text)) {
    return CommandError("AUTH_SIGNUP_FAILED")
        .with_param_u16("status", code)
        .with_param_str("message", *message);
  }
  // Cut by characters, so that a multi-byte one is not split at the limit.
  const std::string_view cut = utf8_prefix(trim_unicode_space(text), kMaxFailureMessageChars);
  if (!cut.empty()) {
    return CommandError("AUTH_SIGNUP_FAILED")
        .with_param_u16("status", code)
        .with_param_str("message", cut);
  }
  return CommandError("AUTH_SIGNUP_FAILED_STATUS_ONLY").with_param_u16("status", code);
}

}  // namespace

// Takes an object, whose unknown keys are ignored, or an array of exactly eight values in the
// order of kSignupKeys. `fields` points into `value` and copies nothing; a key missing from an
// object stays null there.
Result<SignupRequest, std::string> parse_signup_request(const json& value) {
  std::array<const json*, kSignupKeys.size()> fields{};
  if (value.is_object()) {
    for (std::size_t i = 0; i < kSignupKeys.size(); ++i) {
      const auto member = value.find(kSignupKeys[i]);
      if (member != value.end()) fields[i] = &*member;
    }
  } else if (value.is_array()) {
    if (value.size() != kSignupKeys.size()) {
      return std::unexpected("invalid length " + std::to_string(value.size()) +
                             ", expected struct SignupRequest with 8 elements");
    }
    for (std::size_t i = 0; i < value.size(); ++i) fields[i] = &value[i];
  } else {
    return std::unexpected(std::string("invalid type, expected struct SignupRequest"));
  }

  SignupRequest request;
  std::string* required[] = {&request.user_id,  &request.password,     &request.name,
                             &request.nickname, &request.phone_number, &request.region};
  for (std::size_t i = 0; i < kRequiredSignupFields; ++i) {
    const std::string key(kSignupKeys[i]);
    // A null pointer means the key is absent. A JSON null is present, so it fails the string test
    // instead.
    if (!fields[i]) return std::unexpected("missing field `" + key + "`");
    if (!fields[i]->is_string()) return std::unexpected("`" + key + "` is not a string");
    *required[i] = fields[i]->get<std::string>();
  }
  std::optional<std::string>* optional[] = {&request.linked_id, &request.referrer_id};
  for (std::size_t i = kRequiredSignupFields; i < kSignupKeys.size(); ++i) {
    const json* field = fields[i];
    // For the optional fields, absent and JSON null mean the same and leave the member empty.
    if (!field || field->is_null()) continue;
    if (!field->is_string()) {
      return std::unexpected(joined_text({"`", kSignupKeys[i], "` is neither a string nor null"}));
    }
    *optional[i - kRequiredSignupFields] = field->get<std::string>();
  }
  return request;
}

std::string serialize_signup_request(const SignupRequest& request) {
  // ordered_json keeps the keys in the order they are added here.
  nlohmann::ordered_json body;
  body["userId"] = request.user_id;
  body["password"] = request.password;
  body["name"] = request.name;
  body["nickname"] = request.nickname;
  body["phoneNumber"] = request.phone_number;
  body["region"] = request.region;
  // An absent optional leaves its key out of the body instead of sending null.
  if (request.linked_id) body["linkedId"] = *request.linked_id;
  if (request.referrer_id) body["referrerId"] = *request.referrer_id;
  return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

BackendStateResult signup_pc(AppContext& app, const SignupRequest& request) {
  // Nothing is sent until the whole form passes.
  if (const auto problem = form_problem(request)) return fail(*problem);

  auto client = HttpClient::create({.total_timeout = 15s});
  if (!client) return fail(CommandError("AUTH_SIGNUP_CLIENT_INIT_FAILED"));
  auto reply = client->post_json(backend_base_url(app.env) + "/api/auth/signup-pc",
                                 serialize_signup_request(request));
  if (!reply) {
    return fail(service_unreachable(app, "sign-up", reply.error()));
  }
  if (!is_success_status(reply->status)) return fail(refused_sign_up(reply->status, reply->body));

  // login stores the credentials and replaces the in-memory state, so only the device type is left
  // to correct below.
  auto state = login(app, request.user_id, request.password);
  if (!state) return state;

  // Under the id the sign-in stored: the backend's, which may differ from
  // the id as typed (surrounding blanks, another spelling).
  if (const auto dirs = app_data_dirs(app.env, app.package); dirs && state->email) {
    // A failed save is only logged; the reply and the in-memory state still get the type.
    if (auto saved = save_member_device_type(app.database, *dirs, *state->email, 2); !saved) {
      append_auth_log(*dirs, "device type not saved: " + saved.error(), app.clock);
    }
  }
  // The reply is corrected first in case the lock fails. With the lock, a new snapshot replaces it
  // and brings in changes made since login returned, such as those of a synchronisation already
  // running.
  state->device_type = 2;
  if (auto held = app.state.bootstrap->lock()) {
    (*held)->device_type = 2;
    *state = take_snapshot(**held);
  }
  return state;
}

}  // namespace tovanel
