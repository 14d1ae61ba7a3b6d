#pragma once
// An AppWithData whose backend address (MYRTEL_BACKEND_URL) is a fresh fake
// backend, with the sign-in replies the backend tests share.
#include <string>

#include <nlohmann/json.hpp>

#include "core/backend_session.hpp"
#include "fakes/app_with_data.hpp"
#include "fakes/fake_backend.hpp"

namespace tovanel::testing {

struct AppWithBackend : AppWithData {
  FakeBackend backend;

  AppWithBackend() { app.env.set("MYRTEL_BACKEND_URL", backend.url()); }

  // A sign-in reply the program accepts, for `user_id`.
  static nlohmann::json login_reply(std::string user_id) {
    return {{"userId", std::move(user_id)},
            {"backendAccessToken", "access-1"},
            {"backendRefreshToken", "refresh-1"},
            {"tokenType", "Bearer"},
            {"expiresIn", 3600}};
  }
  void accept_logins(std::string user_id) {
    backend.set_json("/api/auth/login", 200, login_reply(std::move(user_id)).dump());
  }

  // An account's stored sign-in, as after a sign-in.
  void store_account(std::string user_id, std::string access, std::string refresh) {
    app.credentials.put(kBackendUserIdAccount, std::move(user_id));
    app.credentials.put(kBackendAccessTokenAccount, std::move(access));
    app.credentials.put(kBackendRefreshTokenAccount, std::move(refresh));
  }
  bool store_is_empty() const {
    return !app.credentials.peek(kBackendUserIdAccount) &&
           !app.credentials.peek(kBackendAccessTokenAccount) &&
           !app.credentials.peek(kBackendRefreshTokenAccount);
  }
};

// The "code" of a CommandError's JSON text; the whole text when it is none.
inline std::string error_code(const std::string& error_json) {
  const auto parsed = nlohmann::json::parse(error_json, nullptr, false);
  if (parsed.is_object() && parsed.contains("code")) return parsed["code"].get<std::string>();
  return error_json;
}
inline std::string error_code(const CommandError& error) {
  return error.is_plain() ? error.plain_text() : std::string(error.code());
}

}  // namespace tovanel::testing
