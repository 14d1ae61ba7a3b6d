/*
 * Picks the wallpaper and lock-screen backends for the running session and ties them together. The
 * session type is decided first: Wayland goes to make_wayland_wallpaper and returns early, and
 * everything else builds on the X root window. Within each, the desktop kind read from the
 * environment decides which settings are written and whether a per-monitor backend wraps the base
 * one. The returned struct owns the settings objects, while the backends hold plain pointers or
 * references to them, so it must outlive any use of its wallpaper.
 */
#include "platform/desktop/desktop_facilities.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/failure_of.hpp"
#include "common/process_run.hpp"
#include "common/result.hpp"
#include "platform/desktop/cinnamon_mate_settings.hpp"
#include "platform/desktop/composed_wallpaper.hpp"
#include "platform/desktop/gnome_settings.hpp"
#include "platform/desktop/lock_screen_settings.hpp"
#include "platform/desktop/mutter_monitors.hpp"
#include "platform/desktop/no_wallpaper_setter.hpp"
#include "platform/desktop/plasma_wallpaper.hpp"
#include "platform/desktop/root_window_wallpaper.hpp"
#include "platform/desktop/session_type.hpp"
#include "platform/desktop/swaybg_wallpaper.hpp"
#include "platform/desktop/wayland_outputs.hpp"
#include "platform/desktop/xfce_wallpaper.hpp"

namespace tovanel {

namespace {

// Folds ASCII letters only, so the result does not depend on the locale.
bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return lower(x) == lower(y);
  });
}

}  // namespace

// Walks the list name by name; for "pop:GNOME" it takes characters 0 to 3, finds no match, then
// starts at 4 and returns Gnome. The order of the names decides, not the order of the tests. An
// empty list is one empty name and gives Other.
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

// Reports success whatever the inner setting says, so a caller cannot learn of a refusal from the
// result; without a log function the refusal goes unmentioned.
Result<void, DesktopError> HopefulSetting::show(const std::filesystem::path& picture) {
  if (auto shown = setting_->show(picture); !shown && log_) {
    log_(
        "the desktop's background settings did not take the picture, which the root window "
        "shows: " +
        text(shown.error()));
  }
  return {};
}

DesktopLog standard_error_desktop_log() {
  return [](std::string_view line) {
    // A string_view need not end in a null character, so its length is passed as the precision.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  };
}

namespace {

// The variables a program started for the session needs to reach it.
std::vector<std::string> session_program_environment(const Environment& env,
                                                     const std::string& socket) {
  std::vector<std::string> entries{"WAYLAND_DISPLAY=" + socket};
  for (const char* name : {"XDG_RUNTIME_DIR", "HOME", "PATH", "LANG"}) {
    // A variable that is not set is left out, not passed on as empty.
    if (auto value = env.get(name)) entries.push_back(std::string(name) + "=" + *value);
  }
  return entries;
}

// On Wayland: the compositor's monitors, and the setter its desktop allows.
void make_wayland_wallpaper(DesktopFacilities& made, const Environment& env,
                            const std::filesystem::path& state_folder, DesktopLog log) {
  const DesktopKind kind = current_desktop_kind(env);
  const auto socket = wayland_socket(env);
  const auto bus = env.get("DBUS_SESSION_BUS_ADDRESS");
  // The lister outlives this function inside the backend, so it captures the socket by value. It
  // probes when called, which lets later calls see monitors that were attached or moved since.
  const MonitorLister outputs = [socket]() -> Result<std::vector<NativeMonitor>, DesktopError> {
    auto facts = TRY(probe_wayland_compositor(socket));
    return std::move(facts.monitors);
  };
  // Keeps records of different sockets apart: "wayland-0" gives "wayland:wayland-0".
  const std::string session = "wayland:" + socket.value_or("");
  if (kind == DesktopKind::Gnome) {
    // The setting must be in `made.spanned` before the composer takes its raw pointer. The pointer
    // survives moving the struct, since the vector holds the object through a unique_ptr.
    made.spanned.push_back(std::make_unique<GnomeBackgroundSetting>(*made.settings));
    // GNOME's compositor knows the primary monitor; xdg-output does not.
    MonitorLister mutter = [bus, outputs]() {
      auto listed = list_mutter_monitors(bus);
      // Any failure to reach Mutter falls back to the plain outputs, and then their error is the
      // one reported.
      return listed ? listed : outputs();
    };
    made.wallpaper = std::make_unique<ComposedWallpaper>(ComposedWallpaperOptions{
        std::move(mutter), session, state_folder, {made.spanned.front().get()}});
    return;
  }
  if (kind == DesktopKind::KdePlasma) {
    // The empty list of spanned settings makes this a record keeper only; PlasmaWallpaper owns it
    // and does the showing.
    auto record = std::make_unique<ComposedWallpaper>(
        ComposedWallpaperOptions{outputs, session, state_folder, {}});
    made.wallpaper = std::make_unique<PlasmaWallpaper>(
        std::move(record), PerMonitorOptions{state_folder, bus, std::move(log)});
    return;
  }
  // wlroots compositors: a background surface per output, through swaybg;
  // sway's own command where sway runs.
  const auto facts = probe_wayland_compositor(socket);
  const std::string path = env.get("PATH").value_or("");
  if (socket && facts && facts->globals.contains(std::string(kLayerShellGlobal))) {
    // Common to both ways of drawing; one of the branches below adds either sway's command or the
    // swaybg program.
    SwaybgOptions options{
        outputs, {}, session_program_environment(env, *socket), session, state_folder};
    const auto sway_socket = env.get("SWAYSOCK");
    // Both the program and the socket are required: swaymsg may be installed while another
    // compositor runs. Sway is tried before swaybg, so it wins where both would work.
    if (auto swaymsg = find_program_on_path("swaymsg", path); swaymsg && sway_socket) {
      options.sway = SwayIpc{*swaymsg, *sway_socket};
      made.wallpaper = std::make_unique<SwaybgWallpaper>(std::move(options));
      return;
    }
    if (auto swaybg = find_program_on_path("swaybg", path)) {
      options.program = *swaybg;
      made.wallpaper = std::make_unique<SwaybgWallpaper>(std::move(options));
      return;
    }
  }
  // Reached without a socket, after a failed probe, without layer-shell, or when neither program
  // is found. Monitors can still be asked for through the same lister.
  made.wallpaper = std::make_unique<NoWallpaperSetter>(outputs, no_wallpaper_setter_message(env));
}

}  // namespace

DesktopFacilities make_desktop_facilities(const Environment& env,
                                          const std::filesystem::path& state_folder,
                                          DesktopLog log) {
  DesktopFacilities made;
  // Made first, because the background and lock-screen settings below are handed a reference to
  // it. It is also the struct's first member, so it is destroyed last.
  made.settings = std::make_unique<GSettingsWriter>();
  made.lock_screen = std::make_unique<SettingsLockScreen>(*made.settings, state_folder);
  // Nothing below runs on Wayland, so moving the log away here is harmless.
  if (current_session_type(env) == SessionType::Wayland) {
    make_wayland_wallpaper(made, env, state_folder, std::move(log));
    return made;
  }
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
      // Unlike the unknown desktop below, GNOME is given the bare setting, so its errors are
      // passed on instead of only logged.
      made.spanned.push_back(std::make_unique<GnomeBackgroundSetting>(*made.settings));
      break;
    case DesktopKind::Other:
      // The log is copied here because the per-monitor options below still need it.
      made.spanned.push_back(std::make_unique<HopefulSetting>(
          std::make_unique<GnomeBackgroundSetting>(*made.settings), log));
      break;
  }
  // Lends the settings to the root window backend, and must come before `root` is moved into it.
  // For XFCE and KDE Plasma the list is empty.
  for (const auto& spanned : made.spanned) root.spanned.push_back(spanned.get());
  // XFCE's lockers (its own screensaver, the login screen's locker) read
  // neither GNOME's key nor MATE's.
  if (kind == DesktopKind::Xfce) made.lock_screen = std::make_unique<OwnPictureLockScreen>("XFCE");
  auto root_window = std::make_unique<RootWindowWallpaper>(std::move(root));
  // Their settings live behind the session bus of the environment given.
  PerMonitorOptions per_monitor{state_folder, env.get("DBUS_SESSION_BUS_ADDRESS"), std::move(log)};
  // The per-monitor backends take over the root window backend; for other desktops it is the
  // wallpaper itself.
  if (kind == DesktopKind::Xfce) {
    made.wallpaper =
        std::make_unique<XfceWallpaper>(std::move(root_window), std::move(per_monitor));
  } else if (kind == DesktopKind::KdePlasma) {
    made.wallpaper =
        std::make_unique<PlasmaWallpaper>(std::move(root_window), std::move(per_monitor));
  } else {
    made.wallpaper = std::move(root_window);
  }
  return made;
}

}  // namespace tovanel
