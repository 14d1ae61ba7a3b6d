#pragma once
// Files compiled into the program.
#include <span>

namespace tovanel {

// The tray image: 32 x 32 pixels, 8-bit RGBA, rows from the top (4,096 bytes).
std::span<const unsigned char> embedded_tray_pixels();
// The default window icon: 16 x 16 pixels, 8-bit RGBA, rows from the top (1,024 bytes).
std::span<const unsigned char> embedded_window_icon_pixels();

}  // namespace tovanel
