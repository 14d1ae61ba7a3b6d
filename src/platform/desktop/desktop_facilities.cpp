#include "platform/desktop/desktop_facilities.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/desktop/cinnamon_mate_settings.hpp"
#include "platform/desktop/gnome_settings.hpp"
#include "platform/desktop/lock_screen_settings.hpp"
#include "platform/desktop/plasma_wallpaper.hpp"
#include "platform/desktop/root_window_wallpaper.hpp"
#include "platform/desktop/xfce_wallpaper.hpp"

namespace tovanel {

namespace {

bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return lower(x) == lower(y);
  });
}

}  // namespace

DesktopKind desktop_kind(std::string_view current_desktop) {
  std::size_t start = 0;
  while (start <= current_desktop.size()) {
    const std::size_t end = std::min(current_desktop.find(':', start), current_desktop.size());
    const std::string_view name = current_desktop.substr(start, end - start);
    if (same_name(name, "GNOME")) return DesktopKind::Gnome;
    if (same_name(name, "XFCE")) return DesktopKind::Xfce;
    if (same_name(name, "KDE")) return DesktopKind::KdePlasma;
    if (same_name(name, "X-Cinnamon") || same_name(name, "Cinnamon")) return DesktopKind::Cinnamon;
    if (same_name(name, "MATE")) return DesktopKind::Mate;
    start = end + 1;
  }
  return DesktopKind::Other;
}

DesktopKind current_desktop_kind(const Environment& env) {
  return desktop_kind(env.get("XDG_CURRENT_DESKTOP").value_or(""));
}

DesktopLog standard_error_desktop_log() {
  return [](std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  };
}

DesktopFacilities make_desktop_facilities(const Environment& env,
                                          const std::filesystem::path& state_folder,
                                          DesktopLog log) {
  DesktopFacilities made;
  made.settings = std::make_unique<GSettingsWriter>();
  RootWindowOptions root{env.get("DISPLAY"), state_folder, {}};
  const DesktopKind kind = current_desktop_kind(env);
  switch (kind) {
    case DesktopKind::Cinnamon:
      made.spanned.push_back(std::make_unique<CinnamonBackgroundSetting>(*made.settings));
      break;
    case DesktopKind::Mate:
      made.spanned.push_back(std::make_unique<MateBackgroundSetting>(*made.settings));
      break;
    // These keep a picture per monitor in settings of their own.
    case DesktopKind::Xfce:
    case DesktopKind::KdePlasma:
      break;
    case DesktopKind::Gnome:
    case DesktopKind::Other:
      made.spanned.push_back(std::make_unique<GnomeBackgroundSetting>(*made.settings));
      break;
  }
  for (const auto& spanned : made.spanned) root.spanned.push_back(spanned.get());
  auto root_window = std::make_unique<RootWindowWallpaper>(std::move(root));
  // Their settings live behind the session bus of the environment given.
  PerMonitorOptions per_monitor{state_folder, env.get("DBUS_SESSION_BUS_ADDRESS"), std::move(log)};
  if (kind == DesktopKind::Xfce) {
    made.wallpaper =
        std::make_unique<XfceWallpaper>(std::move(root_window), std::move(per_monitor));
  } else if (kind == DesktopKind::KdePlasma) {
    made.wallpaper =
        std::make_unique<PlasmaWallpaper>(std::move(root_window), std::move(per_monitor));
  } else {
    made.wallpaper = std::move(root_window);
  }
  made.lock_screen = std::make_unique<SettingsLockScreen>(*made.settings, state_folder);
  return made;
}

}  // namespace tovanel
