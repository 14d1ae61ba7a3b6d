/*
 * Trades the stored refresh token for a new access token and stores the renewed sign-in. The HTTP
 * request runs without the sign-in mutex; only the last comparison and the store hold it, so a
 * slow reply does not block other writers. The token read at the start is compared with the stored
 * one again at the end, which decides whether the reply still counts.
 */
#include "sync/token_refresh.hpp"

#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "common/command_error.hpp"
#include "common/unicode_space.hpp"
#include "core/backend_endpoint.hpp"
#include "core/backend_session.hpp"
#include "core/token_replies.hpp"

namespace tovanel {

namespace {

constexpr const char* kRefreshTokenNotFound = "AUTH_REFRESH_TOKEN_NOT_FOUND";

std::unexpected<BackendFetchError> fail(CommandError error) {
  return std::unexpected(BackendFetchError::failed(std::move(error)));
}

// A failed read gives nullopt just as a missing token does, so the comparison under the lock then
// refuses to store.
std::optional<std::string> stored_refresh_token(CredentialStore& store) {
  auto token = store.read(kCredentialService, kBackendRefreshTokenAccount);
  if (!token) return std::nullopt;
  return std::move(*token);
}

}  // namespace

Result<std::string, BackendFetchError> refresh_backend_tokens(AppContext& app, HttpClient& client) {
  const auto sent_token = stored_refresh_token(app.credentials);
  if (!sent_token || is_blank(*sent_token)) return fail(CommandError(kRefreshTokenNotFound));

  nlohmann::json body;
  body["refreshToken"] = *sent_token;
  // The replace handler keeps dump from throwing on a token that is not valid UTF-8.
  auto reply =
      client.post_json(backend_base_url(app.env) + "/api/auth/refresh",
                       body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (!reply) return std::unexpected(BackendFetchError::unreachable(reply.error()));
  if (!is_success_status(reply->status)) {
    return fail(CommandError("AUTH_TOKEN_REFRESH_FAILED")
                    .with_param_u16("status", static_cast<std::uint16_t>(reply->status)));
  }
  auto response = parse_refresh_response(reply->body);
  // A blank id would read back as signed out and key the user's rows by "".
  if (!response || (response->user_id && is_blank(*response->user_id))) {
    return fail(CommandError("AUTH_TOKEN_REFRESH_RESPONSE_INVALID"));
  }
  if (response->backend_access_token.empty()) {
    return fail(CommandError("AUTH_TOKEN_REFRESH_NO_TOKEN"));
  }

  // Held until the return, so the comparison and the store are one step for writers that take this
  // mutex.
  std::lock_guard<std::mutex> writing(*app.state.sign_in_writes);
  // A late reply must not undo a sign-out or pair another account's id with
  // these tokens.
  if (stored_refresh_token(app.credentials) != sent_token) {
    return fail(CommandError(kRefreshTokenNotFound));
  }
  auto user_id = response->user_id ? response->user_id : load_backend_user_id(app.credentials);
  if (!user_id) return fail(CommandError("AUTH_REFRESH_USER_ID_NOT_FOUND"));
  // Without a new refresh token in the reply, the one sent is stored again.
  const std::string& refresh_token =
      response->backend_refresh_token ? *response->backend_refresh_token : *sent_token;
  if (auto stored = store_backend_session(app.credentials, *user_id, response->backend_access_token,
                                          refresh_token);
      !stored) {
    return fail(std::move(stored.error()));
  }
  return std::move(response->backend_access_token);
}

}  // namespace tovanel
