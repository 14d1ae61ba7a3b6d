#include "platform/desktop/desktop_facilities.hpp"

#include <algorithm>
#include <string>

#include "platform/desktop/gnome_settings.hpp"
#include "platform/desktop/root_window_wallpaper.hpp"

namespace tovanel {

DesktopKind desktop_kind(std::string_view current_desktop) {
  std::size_t start = 0;
  while (start <= current_desktop.size()) {
    const std::size_t end = std::min(current_desktop.find(':', start), current_desktop.size());
    const std::string_view name = current_desktop.substr(start, end - start);
    if (name == "GNOME") return DesktopKind::Gnome;
    if (name == "XFCE") return DesktopKind::Xfce;
    if (name == "KDE") return DesktopKind::KdePlasma;
    if (name == "X-Cinnamon" || name == "Cinnamon") return DesktopKind::Cinnamon;
    if (name == "MATE") return DesktopKind::Mate;
    start = end + 1;
  }
  return DesktopKind::Other;
}

DesktopKind current_desktop_kind(const Environment& env) {
  return desktop_kind(env.get("XDG_CURRENT_DESKTOP").value_or(""));
}

DesktopFacilities make_desktop_facilities(const Environment& env,
                                          const std::filesystem::path& state_folder) {
  DesktopFacilities made;
  made.settings = std::make_unique<GSettingsWriter>();
  RootWindowOptions root{env.get("DISPLAY"), state_folder, {}};
  // Until the desktops with settings of their own have their backends, every
  // desktop gets the root window and GNOME's background settings.
  switch (current_desktop_kind(env)) {
    case DesktopKind::Gnome:
    case DesktopKind::Xfce:
    case DesktopKind::KdePlasma:
    case DesktopKind::Cinnamon:
    case DesktopKind::Mate:
    case DesktopKind::Other:
      made.spanned.push_back(std::make_unique<GnomeBackgroundSetting>(*made.settings));
      break;
  }
  for (const auto& spanned : made.spanned) root.spanned.push_back(spanned.get());
  made.wallpaper = std::make_unique<RootWindowWallpaper>(std::move(root));
  made.lock_screen = std::make_unique<GnomeLockScreen>(*made.settings, state_folder);
  return made;
}

}  // namespace tovanel
