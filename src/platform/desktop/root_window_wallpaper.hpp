#pragma once
// The wallpaper of an X screen: the root window's background pixmap, which
// plain X sessions and most window managers show, announced the way
// background setters agree on (_XROOTPMAP_ID and ESETROOT_PMAP_ID) so that
// compositors and transparent terminals find it. Monitors come from XRandR and
// are named "xrandr:" + their name. A desktop that draws its own background
// from its settings is handed the whole screen's picture as well.
//
// Every call opens and closes a connection of its own; what the program set
// is kept in a record file, since X keeps only the pixels.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"
#include "platform/desktop/spanned_picture.hpp"

namespace tovanel {

struct RootWindowOptions {
  // The X display; none: there is none.
  std::optional<std::string> display;
  // The record of what was set, and the whole-screen pictures of `spanned`.
  std::filesystem::path state_folder;
  // Desktops that draw their own background from one spanned picture; the
  // ones available on this system get each new screen picture.
  std::vector<SpannedPictureSetting*> spanned;
};

class RootWindowWallpaper final : public DesktopWallpaper {
 public:
  explicit RootWindowWallpaper(RootWindowOptions options) : options_(std::move(options)) {}

  Result<std::vector<NativeMonitor>, DesktopError> list_attached_monitors() override;
  // Draws each picture filling its monitor into a copy of the picture the
  // screen shows now, so monitors left out keep theirs.
  Result<void, DesktopError> apply_monitor_wallpapers(
      const std::vector<MonitorWallpaperAssignment>& assignments) override;
  // From the record, while the root window still shows the program's pixmap
  // or a desktop's setting still names the program's screen picture.
  Result<std::optional<std::filesystem::path>, DesktopError> current_wallpaper_path() override;
  // The picture fills every monitor, or the whole screen when XRandR lists none.
  Result<void, DesktopError> set_wallpaper_all_monitors(
      const std::filesystem::path& image) override;

  std::filesystem::path record_file() const;

 private:
  // Whether a desktop's own setting names the program's latest screen picture.
  bool desktop_shows_screen_picture() const;

  RootWindowOptions options_;
};

}  // namespace tovanel
