/*
 * Reads the credential store only when the state holds neither email nor user name; a present but
 * empty email still wins.
 */
#include "wallpaper/wallpaper_user.hpp"

#include "core/backend_session.hpp"

namespace tovanel {

std::optional<std::string> wallpaper_user_id(const BootstrapPayload& state,
                                             CredentialStore& credentials) {
  if (state.email) return state.email;
  if (state.user_name) return state.user_name;
  return load_backend_user_id(credentials);
}

}  // namespace tovanel
