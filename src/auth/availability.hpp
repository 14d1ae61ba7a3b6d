#pragma once
// Whether a user id or nickname is still free, asked while the sign-up form
// is filled in. Changes no local state.
#include <expected>
#include <string>
#include <string_view>

#include "common/command_error.hpp"
#include "common/http_client.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"

namespace tovanel {

using AvailabilityResult = Result<bool, CommandError>;

AvailabilityResult check_user_id_available(AppContext& app, const std::string& user_id);
AvailabilityResult check_nickname_available(AppContext& app, const std::string& nickname);

// 409 is taken; another status outside 2xx fails; a 2xx object answers under
// available/isAvailable/is_available, else inverted under
// duplicate/isDuplicate/is_duplicate/exists (booleans only).
AvailabilityResult parse_availability_response(const HttpResponse& response,
                                               std::string_view field_key);

}  // namespace tovanel
