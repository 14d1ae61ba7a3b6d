#pragma once
// The tray's four-item menu in the user's language, and what its clicks do.
#include <array>
#include <string>
#include <string_view>

#include "core/tray_host.hpp"

namespace tovanel {

inline constexpr std::string_view kTrayId = "myrtel-main-tray";
inline constexpr std::string_view kTrayTooltip = "Tovanel";
inline constexpr std::array<std::string_view, 4> kTrayItemIds = {"sync_now", "set_wallpaper",
                                                                 "open_settings", "quit"};

// "ko", "ja" and "zh" (exactly) pick their labels; anything else is English.
// An unknown item id gives "".
std::string tray_label(std::string_view language, std::string_view item_id);

std::array<TrayMenuItem, 4> tray_menu_items(std::string_view language);

enum class TrayAction { None, PrepareMainWindow, ShowMainWindow, Quit };

// Only a left button release shows the window; the press before it gets the
// window's page ready.
TrayAction tray_icon_action(const TrayClick& click);
TrayAction tray_menu_action(std::string_view item_id);

}  // namespace tovanel
