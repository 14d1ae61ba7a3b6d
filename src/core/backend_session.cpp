#include "core/backend_session.hpp"

#include <array>
#include <optional>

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

std::optional<std::string> state_user_id(const BootstrapPayload& state) {
  return state.email ? state.email : state.user_name;
}

std::optional<std::string> signed_in_user_id(std::optional<std::string> state_user,
                                             CredentialStore& store) {
  return state_user ? std::move(state_user) : load_backend_user_id(store);
}

std::optional<std::string> signed_in_user_id(const BootstrapPayload& state,
                                             CredentialStore& store) {
  return signed_in_user_id(state_user_id(state), store);
}

Result<void, CommandError> store_backend_session(CredentialStore& store, std::string_view user_id,
                                                 std::string_view access_token,
                                                 std::string_view refresh_token) {
  struct Entry {
    std::string_view account;
    std::string_view value;
    std::string_view store_key;
    std::optional<std::string> before;  // none: missing or unreadable
  };
  const auto failed = [](std::string_view code, std::string_view store_key) {
    return std::unexpected(CommandError(code).with_param_str("storeKey", store_key));
  };
  // The user id goes last: until it is written, no reader takes the new tokens
  // for the previous user's, or the previous tokens for the new user's.
  std::array<Entry, 3> entries{{
      {kBackendAccessTokenAccount, access_token, "labels.settings.accessTokenStore", {}},
      {kBackendRefreshTokenAccount, refresh_token, "labels.settings.refreshTokenStore", {}},
      {kBackendUserIdAccount, user_id, "labels.settings.userInfoStore", {}},
  }};
  // What is there now, to be put back should a write fail. The user id is read
  // first, so a store that cannot be reached is reported for the user info.
  for (auto* entry : {&entries[2], &entries[0], &entries[1]}) {
    auto current = store.read(kCredentialService, entry->account);
    if (current) {
      entry->before = std::move(*current);
    } else if (current.error().kind == CredentialErrorKind::NoAccess) {
      return failed("AUTH_KEYRING_OPEN_FAILED", entry->store_key);
    }
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto written = store.write(kCredentialService, entries[i].account, entries[i].value);
    if (written) continue;
    // The entries written so far go back to what they held, so the stored
    // sign-in stays the one it was: a failed refresh keeps the user signed in,
    // and no user id is left with another account's tokens.
    bool restored = true;
    for (std::size_t j = 0; j < i; ++j) {
      const auto& entry = entries[j];
      const auto back = entry.before ? store.write(kCredentialService, entry.account, *entry.before)
                                     : store.remove(kCredentialService, entry.account);
      restored = restored && (back || back.error().kind == CredentialErrorKind::NotFound);
    }
    // Only when the old sign-in cannot be put back is signed out the honest state.
    if (!restored) {
      // A store that refuses this too is past help here: the write's failure is the news.
      [[maybe_unused]] const auto cleared = clear_backend_session(store);
    }
    // A store that cannot be reached never opened the entry; any other refusal
    // is a failed write. Unreachable from the start, it is reported where the
    // page expects it: at the user info, the first entry the page knows of.
    if (written.error().kind != CredentialErrorKind::NoAccess) {
      return failed("AUTH_KEYRING_WRITE_FAILED", entries[i].store_key);
    }
    return failed(
        "AUTH_KEYRING_OPEN_FAILED",
        i == 0 ? std::string_view("labels.settings.userInfoStore") : entries[i].store_key);
  }
  return {};
}

std::optional<std::string> load_backend_user_id(CredentialStore& store) {
  return load_entry(store, kBackendUserIdAccount);
}

std::optional<std::string> load_backend_access_token(CredentialStore& store) {
  return load_entry(store, kBackendAccessTokenAccount);
}

Result<void, std::string> clear_backend_session(CredentialStore& store) {
  std::string failures;
  for (const auto account :
       {kBackendUserIdAccount, kBackendAccessTokenAccount, kBackendRefreshTokenAccount}) {
    auto removed = store.remove(kCredentialService, account);
    if (removed || removed.error().kind == CredentialErrorKind::NotFound) continue;
    if (!failures.empty()) failures += "; ";
    failures += std::string(account) + ": " + removed.error().message;
  }
  if (!failures.empty()) return std::unexpected(std::move(failures));
  return {};
}

}  // namespace tovanel
