#pragma once
// The shell's tray facility as the program drives it: an icon with a menu,
// and the clicks it reports back.
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace tovanel {

struct TrayMenuItem {
  std::string id;
  std::string label;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Down, Up };
struct TrayClick {
  MouseButton button;
  ButtonState state;
  bool double_click = false;
};

struct TrayIconSpec {
  std::string id;
  std::string tooltip;
  std::span<const unsigned char> rgba;  // rows from the top
  int width = 0;
  int height = 0;
  std::vector<TrayMenuItem> menu;
  std::function<void(const TrayClick&)> on_icon;
  std::function<void(const std::string& item_id)> on_menu;
  // The menu is being opened, before an item is chosen.
  std::function<void()> on_menu_open;
  // The pointer came onto the icon, where a click may follow. Only trays that
  // tell of the pointer call it.
  std::function<void()> on_pointer_enter;
};

// Called on the shell's main loop. Implemented by GtkTray and ShellTray
// (shell/gtk_tray); tests use RecordingTray (tests/fakes).
class TrayHost {
 public:
  virtual ~TrayHost() = default;
  virtual Result<void, std::string> create_tray(TrayIconSpec spec) = 0;
  virtual bool has_tray(std::string_view id) = 0;
  virtual Result<void, std::string> set_tray_menu(std::string_view id,
                                                  std::vector<TrayMenuItem> menu) = 0;
};

}  // namespace tovanel
