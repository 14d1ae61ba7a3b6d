#pragma once
// The tray's four-item menu in the user's language, and what its clicks do.
#include <array>
#include <string>
#include <string_view>

namespace tovanel {

inline constexpr std::string_view kTrayId = "myrtel-main-tray";
inline constexpr std::string_view kTrayTooltip = "Tovanel";
inline constexpr std::array<std::string_view, 4> kTrayItemIds = {"sync_now", "set_wallpaper",
                                                                 "open_settings", "quit"};

// "ko", "ja" and "zh" (exactly) pick their labels; anything else is English.
// An unknown item id gives "".
std::string tray_label(std::string_view language, std::string_view item_id);

struct TrayMenuItem {
  std::string id;
  std::string label;
};
std::array<TrayMenuItem, 4> tray_menu_items(std::string_view language);

enum class TrayAction { None, ShowMainWindow, Quit };

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Down, Up };
struct TrayClick {
  MouseButton button;
  ButtonState state;
  bool double_click = false;
};

// Only a left button release shows the window.
TrayAction tray_icon_action(const TrayClick& click);
TrayAction tray_menu_action(std::string_view item_id);

}  // namespace tovanel
