#pragma once
// Whose wallpaper work it is: the signed-in account of the state, else the
// stored sign-in (the guest's lives only there).
#include <optional>
#include <string>

#include "model/bootstrap_payload.hpp"
#include "platform/credential_store.hpp"

namespace tovanel {

// The state's email, else its user name, else the stored user id.
std::optional<std::string> wallpaper_user_id(const BootstrapPayload& state,
                                             CredentialStore& credentials);

}  // namespace tovanel
