#pragma once
// Whom the program works for: sign-in to an account, sign-out, and the local
// guest. Each replies with the new state, which the page takes whole, or with
// a CommandError.
#include <expected>
#include <string>

#include "common/command_error.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"
#include "model/bootstrap_payload.hpp"

namespace tovanel {

using BackendStateResult = Result<BootstrapPayload, CommandError>;

// Asks the backend for tokens with the trimmed user id and the password as
// typed, stores the sign-in, moves the guest's rows when it directly follows
// guest mode, prepares the user's settings, device type, groups and photos,
// replaces the state, stops the wallpaper schedule and triggers the first
// synchronisation. When no run starts, the state says idle and the schedule
// is restarted instead of waiting for a run that never comes.
BackendStateResult login(AppContext& app, const std::string& email, const std::string& password);

// Forgets the stored sign-in and returns to the signed-out state. The user's
// local data stays.
BackendStateResult logout(AppContext& app);

// Works for "guest-local" from the local database alone, without the backend.
BackendStateResult enter_guest_mode(AppContext& app);

// The failure code of a refused sign-in, from its status and body.
CommandError classify_login_failure(long status, std::string_view body);

}  // namespace tovanel
