#pragma once
// The tray icon: built once at set-up, re-labelled when the page settles its
// language, and the way back to the main window.
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "main/shell.hpp"
#include "main/tray_menu.hpp"

namespace tovanel {

struct TrayIconSpec {
  std::string id;
  std::string tooltip;
  std::span<const unsigned char> rgba;  // rows from the top
  int width = 0;
  int height = 0;
  std::vector<TrayMenuItem> menu;
  std::function<void(const TrayClick&)> on_icon;
  std::function<void(const std::string& item_id)> on_menu;
};

// The shell's tray facility. Called on the shell's main loop.
class TrayHost {
 public:
  virtual ~TrayHost() = default;
  virtual std::expected<void, std::string> create_tray(TrayIconSpec spec) = 0;
  virtual bool has_tray(std::string_view id) = 0;
  virtual std::expected<void, std::string> set_tray_menu(std::string_view id,
                                                         std::vector<TrayMenuItem> menu) = 0;
};

std::vector<TrayMenuItem> build_tray_menu(std::string_view language);

// `stored_language` gives the signed-in user's saved language, "" when there is none.
std::expected<void, std::string> build_tray(TrayHost& tray, Shell& shell,
                                            const std::function<std::string()>& stored_language);

// Body of `set_tray_language`: a plain error text on failure.
std::expected<void, std::string> set_tray_language(TrayHost& tray, std::string_view language);

// Shows and focuses "main" when it exists; failures are ignored.
void show_main_window(Shell& shell);

}  // namespace tovanel
