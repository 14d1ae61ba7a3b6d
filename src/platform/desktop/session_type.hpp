#pragma once
// Whether the desktop session runs on Wayland or on X. On a Wayland session
// the X paths (the root window, XRandR, the X idle time) are never used, even
// when XWayland gives a DISPLAY: what X sees there is XWayland's, not the
// screen's.
#include <string>
#include <string_view>

#include "common/environment.hpp"

namespace tovanel {

enum class SessionType { X11, Wayland };

// Wayland when WAYLAND_DISPLAY is set and not empty, or XDG_SESSION_TYPE says
// "wayland"; else X11.
SessionType current_session_type(const Environment& env);

// "wayland" or "x11", as XDG_SESSION_TYPE writes them.
std::string_view session_type_name(SessionType type);

// XDG_CURRENT_DESKTOP as set, "unknown" when unset or empty.
std::string current_desktop_name(const Environment& env);

// "no wallpaper setter for this desktop session (wayland, sway)".
std::string no_wallpaper_setter_message(const Environment& env);

}  // namespace tovanel
