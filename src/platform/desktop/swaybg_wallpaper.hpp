#pragma once
// The wallpaper of wlroots compositors (sway, labwc, river, Hyprland, ...):
// a picture per output drawn by swaybg, a background surface per output
// through the compositor's layer-shell protocol. swaybg is a small, well-kept
// program for exactly this, and it keeps drawing after this program ends,
// which surfaces of the program's own would not.
//
// On sway the pictures go through sway's own command (`output NAME bg PATH
// fill`): sway then replaces the swaybg its configuration started, where a
// second background client would stay under the first one. Sway expands
// the path as a shell word, so only paths of plain characters are passed.
//
// Elsewhere one swaybg process of the program's own draws every output; it
// runs in a session of its own, and each new set of pictures starts a new one
// before the one before it is ended (by its recorded process id and start
// time, never by name).
//
// Both show copies of the pictures in the state folder: the render cache may
// drop its files while swaybg still names them.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/desktop/composed_wallpaper.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"

namespace tovanel {

// sway's command line client and the compositor's socket (SWAYSOCK).
struct SwayIpc {
  std::filesystem::path swaymsg;
  std::string socket;
};

struct SwaybgOptions {
  MonitorLister monitors;
  // swaybg, or none when sway draws.
  std::filesystem::path program;
  // Its whole environment: the compositor's socket, XDG_RUNTIME_DIR, ...
  std::vector<std::string> environment;
  // Which compositor the record belongs to.
  std::string session;
  std::filesystem::path state_folder;
  // How long a new swaybg must keep running before it counts as started
  // (one that cannot reach the compositor or read a picture ends at once).
  std::chrono::milliseconds settle{1000};
  // On sway: its own background command instead of a swaybg of ours.
  std::optional<SwayIpc> sway{};
};

// Whether sway may be handed `path`: only letters, digits and "/._+-", which
// its shell-word expansion leaves as they are.
bool plain_sway_path(const std::filesystem::path& path);

// swaybg's arguments: "-o" output "-i" picture "-m" "fill" for each.
std::vector<std::string> swaybg_arguments(
    const std::vector<std::pair<std::string, std::filesystem::path>>& pictures);

class SwaybgWallpaper final : public DesktopWallpaper {
 public:
  explicit SwaybgWallpaper(SwaybgOptions options) : options_(std::move(options)) {}

  Result<std::vector<NativeMonitor>, DesktopError> list_attached_monitors() override;
  Result<void, DesktopError> apply_monitor_wallpapers(
      const std::vector<MonitorWallpaperAssignment>& assignments) override;
  // From the record, while sway or the swaybg it names still runs.
  Result<std::optional<std::filesystem::path>, DesktopError> current_wallpaper_path() override;
  Result<void, DesktopError> set_wallpaper_all_monitors(
      const std::filesystem::path& image) override;

  std::filesystem::path record_file() const;
  std::filesystem::path process_file() const;

 private:
  Result<void, DesktopError> show(
      const std::vector<std::pair<NativeMonitor, std::filesystem::path>>& pictures);

  Result<void, std::string> draw_with_sway(
      const SwayIpc& sway,
      const std::vector<std::pair<std::string, std::filesystem::path>>& per_output);
  Result<void, std::string> draw_with_swaybg(
      const std::vector<std::pair<std::string, std::filesystem::path>>& per_output);

  SwaybgOptions options_;
};

}  // namespace tovanel
