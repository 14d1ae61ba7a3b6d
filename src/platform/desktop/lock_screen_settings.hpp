#pragma once
// The lock screens that take their picture from GSettings: GNOME's
// (org.gnome.desktop.screensaver picture-uri; GNOME 3.36 and later lock over
// the blurred desktop background instead, but other versions and desktops
// read it) and MATE's (org.mate.screensaver picture-filename). Each installed
// one is set.
#include <expected>
#include <filesystem>
#include <string_view>

#include "common/result.hpp"
#include "platform/desktop/gsettings.hpp"
#include "platform/desktop/lock_screen.hpp"

namespace tovanel {

inline constexpr std::string_view kGnomeScreensaverSchema = "org.gnome.desktop.screensaver";
inline constexpr std::string_view kMateScreensaverSchema = "org.mate.screensaver";

// Shows a copy of the picture in `folder`: the caller's file may be deleted
// later (rendered wallpapers are), and the lock screen reads the file at each
// lock. The copy has a new name every time, since a lock screen hears of a
// key only when its value changes; the copy shown before is removed.
class SettingsLockScreen final : public LockScreen {
 public:
  SettingsLockScreen(const GSettingsWriter& settings, std::filesystem::path folder)
      : settings_(settings), folder_(std::move(folder)) {}
  Result<void, DesktopError> set_image(const std::filesystem::path& image) override;

 private:
  const GSettingsWriter& settings_;
  std::filesystem::path folder_;
};

}  // namespace tovanel
