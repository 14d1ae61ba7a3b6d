#pragma once
// Renewing the access token with the stored refresh token, for a request of a
// synchronisation run that the backend answered with 401.
#include <expected>
#include <string>

#include "common/command_error.hpp"
#include "common/http_client.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"
#include "sync/backend_lists.hpp"

namespace tovanel {

// The new access token, or why there is none (Unreachable when no reply came,
// else Failed; never Unauthorized). The renewed sign-in is
// stored only while the stored refresh token is still the one sent: a
// sign-in, sign-out or guest mode in the meantime wins, and the refresh then
// answers "AUTH_REFRESH_TOKEN_NOT_FOUND" without writing anything.
Result<std::string, BackendFetchError> refresh_backend_tokens(AppContext& app, HttpClient& client);

}  // namespace tovanel
