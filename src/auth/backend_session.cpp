#include "auth/backend_session.hpp"

#include <array>

#include "common/command_error.hpp"
#include "common/unicode_space.hpp"

namespace tovanel {

namespace {

std::optional<std::string> load_entry(CredentialStore& store, std::string_view account) {
  auto text = store.read(kCredentialService, account);
  if (!text || is_blank(*text)) return std::nullopt;
  return std::move(*text);
}

}  // namespace

std::expected<void, std::string> store_backend_session(CredentialStore& store,
                                                       std::string_view user_id,
                                                       std::string_view access_token,
                                                       std::string_view refresh_token) {
  struct Entry {
    std::string_view account;
    std::string_view value;
    std::string_view store_key;
  };
  // The user id goes last: until it is written, no reader takes the new tokens
  // for the previous user's, or the previous tokens for the new user's.
  const std::array<Entry, 3> entries{{
      {kBackendAccessTokenAccount, access_token, "labels.settings.accessTokenStore"},
      {kBackendRefreshTokenAccount, refresh_token, "labels.settings.refreshTokenStore"},
      {kBackendUserIdAccount, user_id, "labels.settings.userInfoStore"},
  }};
  for (const auto& entry : entries) {
    auto written = store.write(kCredentialService, entry.account, entry.value);
    if (written) continue;
    // A half-written sign-in would pair one account's id with another's tokens;
    // signed out is the honest state after a failure.
    clear_backend_session(store);
    // A store that cannot be reached never opened the entry; any other refusal
    // is a failed write.
    const std::string_view code = written.error().kind == CredentialErrorKind::NoAccess
                                      ? "AUTH_KEYRING_OPEN_FAILED"
                                      : "AUTH_KEYRING_WRITE_FAILED";
    return std::unexpected(
        command_error_to_json(CommandError(code).with_param_str("storeKey", entry.store_key)));
  }
  return {};
}

std::optional<std::string> load_backend_user_id(CredentialStore& store) {
  return load_entry(store, kBackendUserIdAccount);
}

std::optional<std::string> load_backend_access_token(CredentialStore& store) {
  return load_entry(store, kBackendAccessTokenAccount);
}

void clear_backend_session(CredentialStore& store) {
  for (const auto account :
       {kBackendUserIdAccount, kBackendAccessTokenAccount, kBackendRefreshTokenAccount}) {
    (void)store.remove(kCredentialService, account);
  }
}

}  // namespace tovanel
