/*
 * Reads the session's type and desktop name from the environment passed in, and joins both into
 * the message for a session without a wallpaper setter.
 */
#include "platform/desktop/session_type.hpp"

namespace tovanel {

SessionType current_session_type(const Environment& env) {
  if (const auto display = env.get("WAYLAND_DISPLAY"); display && !display->empty()) {
    return SessionType::Wayland;
  }
  // The match is exact: an unset variable or another value, such as "tty", gives X11.
  return env.get("XDG_SESSION_TYPE") == "wayland" ? SessionType::Wayland : SessionType::X11;
}

std::string_view session_type_name(SessionType type) {
  return type == SessionType::Wayland ? "wayland" : "x11";
}

std::string current_desktop_name(const Environment& env) {
  const auto desktop = env.get("XDG_CURRENT_DESKTOP");
  return desktop && !desktop->empty() ? *desktop : "unknown";
}

std::string no_wallpaper_setter_message(const Environment& env) {
  return "no wallpaper setter for this desktop session (" +
         std::string(session_type_name(current_session_type(env))) + ", " +
         current_desktop_name(env) + ")";
}

}  // namespace tovanel
