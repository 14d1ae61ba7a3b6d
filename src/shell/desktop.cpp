/*
 * Starts GTK, then builds the window shell and the tray that works on it, and hands both back as
 * one Desktop.
 */
#include "app/desktop_shell.hpp"
#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "shell/gtk_shell.hpp"
#include "shell/gtk_tray.hpp"

namespace tovanel {

Result<Desktop, std::string> make_desktop(const ApplicationContext& context, Opener& opener,
                                          const LocalFileScope& scope, ShellOptions options,
                                          std::filesystem::path icon_folder,
                                          std::function<void(std::string_view)> tray_log) {
  // A failed toolkit start returns here, before any shell or tray object exists.
  TRY(GtkShell::init_toolkit());
  auto shell = std::make_unique<GtkShell>(context, opener, scope, std::move(options));
  auto tray = std::make_unique<ShellTray>(*shell, std::move(icon_folder), std::move(tray_log));
  return Desktop{std::move(shell), std::move(tray)};
}

}  // namespace tovanel
