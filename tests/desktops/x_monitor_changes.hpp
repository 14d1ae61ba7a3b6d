#pragma once
// A docked and undocked laptop on Xorg's dummy driver with a desktop: DUMMY1
// cut off, the wallpaper set on DUMMY0 alone, then DUMMY1 on again at another
// mode right of it, the two swapped, and DUMMY1 turned to portrait. After
// each change the program's rotation, told by XRandR, makes the pictures for
// the new layout on its own; then a timed tick follows. Each monitor must show
// its own photo after both.
#include <functional>
#include <string>

#include "support/desktop_session.hpp"

namespace tovanel::testing {

// Starts the desktop's own programs in the session; none for the bare root.
using DesktopStart = std::function<void(DesktopSession&)>;

// On a display of its own with outputs of 800x600 and a session whose
// XDG_CURRENT_DESKTOP is `desktop`. `desktop_draws`: the desktop draws every
// monitor's picture itself (else the root window shows it).
void check_x_monitor_changes(const std::string& desktop, const DesktopStart& start,
                             bool desktop_draws);

}  // namespace tovanel::testing
