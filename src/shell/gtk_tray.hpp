#pragma once
// The tray on GTK: a GtkStatusIcon where an XEmbed system tray runs (left-button
// release, tooltip, menu on right click only), else an Ayatana app indicator.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "core/tray_host.hpp"

namespace tovanel {

class GtkTray final : public TrayHost {
 public:
  // `icon_folder` receives the indicator's icon file when no XEmbed tray runs.
  explicit GtkTray(std::filesystem::path icon_folder);
  ~GtkTray() override;

  Result<void, std::string> create_tray(TrayIconSpec spec) override;
  bool has_tray(std::string_view id) override;
  Result<void, std::string> set_tray_menu(std::string_view id,
                                          std::vector<TrayMenuItem> menu) override;

  struct ScreenArea {
    int x = 0, y = 0, width = 0, height = 0;
  };
  // Where a status icon sits once a tray has docked it.
  std::optional<ScreenArea> docked_area(std::string_view id);

  struct Icon;

 private:
  std::filesystem::path icon_folder_;
  std::map<std::string, std::unique_ptr<Icon>, std::less<>> icons_;
};

class GtkShell;

// The tray as the rest of the program uses it, from any thread: every call is
// carried to the shell's main loop.
class ShellTray final : public TrayHost {
 public:
  ShellTray(GtkShell& shell, std::filesystem::path icon_folder)
      : shell_(shell), tray_(std::move(icon_folder)) {}
  Result<void, std::string> create_tray(TrayIconSpec spec) override;
  bool has_tray(std::string_view id) override;
  Result<void, std::string> set_tray_menu(std::string_view id,
                                          std::vector<TrayMenuItem> menu) override;

 private:
  GtkShell& shell_;
  GtkTray tray_;
};

// Whether an XEmbed system tray owns its selection on the default X screen.
bool xembed_tray_running();

}  // namespace tovanel
