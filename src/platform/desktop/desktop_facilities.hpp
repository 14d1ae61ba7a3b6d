#pragma once
// The desktop backends, chosen from the session type and the running desktop
// (XDG_CURRENT_DESKTOP). Every desktop gets GNOME's lock-screen picture.
//
// On X every desktop gets the X root window.
// XFCE and KDE Plasma keep a picture per monitor in settings of their own and
// get a backend over the root window; Cinnamon and MATE draw one spanned
// picture named in theirs; GNOME and any other desktop get GNOME's background
// settings where their schema is installed, for a desktop not known only on
// the chance that it draws from them.
//
// On Wayland nothing of X is used. Monitors come from the compositor: GNOME's
// display configuration, else each output's xdg-output. GNOME gets the
// spanned picture the program composes; KDE Plasma its script, as on X;
// other compositors that offer layer-shell (the wlroots ones) swaybg; any
// other session no setter, and says so.
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "common/environment.hpp"
#include "common/result.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"
#include "platform/desktop/gsettings.hpp"
#include "platform/desktop/lock_screen.hpp"
#include "platform/desktop/spanned_picture.hpp"

namespace tovanel {

enum class DesktopKind { Gnome, Xfce, KdePlasma, Cinnamon, Mate, Other };

// The first name of the colon-separated list that is known, in any case ("ubuntu:GNOME" is
// GNOME); Other when none is.
DesktopKind desktop_kind(std::string_view current_desktop);
DesktopKind current_desktop_kind(const Environment& env);

struct DesktopFacilities {
  std::unique_ptr<GSettingsWriter> settings;
  std::vector<std::unique_ptr<SpannedPictureSetting>> spanned;
  std::unique_ptr<DesktopWallpaper> wallpaper;
  std::unique_ptr<LockScreen> lock_screen;
};

// Where a desktop's own settings report a monitor they did not take: one
// line each.
using DesktopLog = std::function<void(std::string_view)>;

// Writes each line to the standard error stream.
DesktopLog standard_error_desktop_log();

// Settings written on the chance that the desktop draws from them, where the
// root window is what is known to show the picture (a desktop the program
// does not know, which may have no settings service at all): a write they do
// not keep is logged, not a failure.
class HopefulSetting final : public SpannedPictureSetting {
 public:
  HopefulSetting(std::unique_ptr<SpannedPictureSetting> setting, DesktopLog log)
      : setting_(std::move(setting)), log_(std::move(log)) {}
  bool available() const override { return setting_->available(); }
  Result<void, DesktopError> show(const std::filesystem::path& picture) override;
  std::optional<std::filesystem::path> shown() const override { return setting_->shown(); }
  const SpannedPictureSetting& setting() const { return *setting_; }

 private:
  std::unique_ptr<SpannedPictureSetting> setting_;
  DesktopLog log_;
};

// `state_folder` holds what the backends keep between calls: their records
// and the pictures the desktop settings name.
DesktopFacilities make_desktop_facilities(const Environment& env,
                                          const std::filesystem::path& state_folder,
                                          DesktopLog log = standard_error_desktop_log());

}  // namespace tovanel
