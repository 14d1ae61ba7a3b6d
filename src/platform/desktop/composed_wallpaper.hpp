#pragma once
// The wallpaper of a Wayland session whose desktop draws one spanned picture
// from its settings (GNOME): the program composes that picture itself, each
// monitor's photo filling the monitor's rectangle in the compositor's logical
// coordinates, and points the settings at it. There is no root window to
// read back: a record in the state folder keeps each monitor's picture, and
// the picture the settings still show is the canvas the next call starts
// from, so monitors left out keep theirs.
//
// Without spanned settings only the record is kept: a desktop with settings
// per monitor (KDE Plasma) shows the pictures itself.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"
#include "platform/desktop/spanned_picture.hpp"
#include "platform/desktop/surface_composition.hpp"

namespace tovanel {

using MonitorLister = std::function<Result<std::vector<NativeMonitor>, DesktopError>()>;

struct ComposedWallpaperOptions {
  // The compositor's monitors.
  MonitorLister monitors;
  // Which session the record belongs to ("wayland-0"): another session's
  // pictures say nothing of this one.
  std::string session;
  std::filesystem::path state_folder;
  std::vector<SpannedPictureSetting*> spanned;
};

class ComposedWallpaper final : public DesktopWallpaper {
 public:
  explicit ComposedWallpaper(ComposedWallpaperOptions options) : options_(std::move(options)) {}

  Result<std::vector<NativeMonitor>, DesktopError> list_attached_monitors() override;
  Result<void, DesktopError> apply_monitor_wallpapers(
      const std::vector<MonitorWallpaperAssignment>& assignments) override;
  // From the record, while the settings still show the program's picture.
  Result<std::optional<std::filesystem::path>, DesktopError> current_wallpaper_path() override;
  Result<void, DesktopError> set_wallpaper_all_monitors(
      const std::filesystem::path& image) override;

  std::filesystem::path record_file() const;

 private:
  ComposedWallpaperOptions options_;
};

}  // namespace tovanel
