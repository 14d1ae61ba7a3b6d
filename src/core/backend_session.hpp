#pragma once
// The sign-in kept in the credential store between runs: the user id ("guest-local"
// for the guest) and, for an account, its access and refresh tokens.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/command_error.hpp"
#include "common/result.hpp"
#include "model/bootstrap_payload.hpp"
#include "platform/credential_store.hpp"

namespace tovanel {

inline constexpr std::string_view kBackendUserIdAccount = "tovanel_backend_user_id";
inline constexpr std::string_view kBackendAccessTokenAccount = "tovanel_backend_access_token";
inline constexpr std::string_view kBackendRefreshTokenAccount = "tovanel_backend_refresh_token";

// Stores the three values unchanged, the tokens first. It fails with
// "AUTH_KEYRING_OPEN_FAILED" or "AUTH_KEYRING_WRITE_FAILED" with storeKey; after it the entries
// hold what they held before the call (all three are cleared only when that cannot be put back).
Result<void, CommandError> store_backend_session(CredentialStore& store, std::string_view user_id,
                                                 std::string_view access_token,
                                                 std::string_view refresh_token);

// The stored text exactly as stored; none when missing, unreadable or blank.
std::optional<std::string> load_backend_user_id(CredentialStore& store);
std::optional<std::string> load_backend_access_token(CredentialStore& store);

// The user the state names: the account's email, else its user name. None for
// the guest, whose id only the stored sign-in holds.
std::optional<std::string> state_user_id(const BootstrapPayload& state);

// Who is signed in: the user the state names (as state_user_id gives it), else
// the stored sign-in's user id.
std::optional<std::string> signed_in_user_id(std::optional<std::string> state_user,
                                             CredentialStore& store);
std::optional<std::string> signed_in_user_id(const BootstrapPayload& state, CredentialStore& store);

// Deletes the three entries, each whatever became of the others. An entry
// already gone is no failure; the others are named with their causes.
[[nodiscard]] Result<void, std::string> clear_backend_session(CredentialStore& store);

}  // namespace tovanel
