#pragma once
// The tray on GTK: a GtkStatusIcon where an XEmbed system tray runs (left-button
// release, tooltip, menu on right click only), else an Ayatana app indicator
// where a StatusNotifier host runs. With neither, X11 gets the status icon,
// which docks once a tray comes; elsewhere (Wayland has no place for it) the
// indicator is made once a host comes, and until then there is no icon.
#include <filesystem>
#include <functional>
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
  // `log` hears, once, that no tray can take the icon.
  explicit GtkTray(std::filesystem::path icon_folder,
                   std::function<void(std::string_view)> log = {});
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
  Result<void, std::string> make_indicator(Icon& icon);

  std::filesystem::path icon_folder_;
  std::function<void(std::string_view)> log_;
  std::map<std::string, std::unique_ptr<Icon>, std::less<>> icons_;
};

class GtkShell;

// The tray as the rest of the program uses it, from any thread: every call is
// carried to the shell's main loop.
class ShellTray final : public TrayHost {
 public:
  ShellTray(GtkShell& shell, std::filesystem::path icon_folder,
            std::function<void(std::string_view)> log = {})
      : shell_(shell), tray_(std::move(icon_folder), std::move(log)) {}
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

// The name a StatusNotifier host's watcher owns on the session bus.
inline constexpr const char* kStatusNotifierWatcher = "org.kde.StatusNotifierWatcher";

// Whether something owns kStatusNotifierWatcher on the session bus.
bool status_notifier_watcher_running();

}  // namespace tovanel
