#pragma once
// GNOME's desktop background and lock-screen picture, set through GSettings.
// GNOME 3.36 and later show the blurred desktop background when locked; the
// lock-screen key is still set for the versions and desktops that read it.
#include <expected>
#include <filesystem>
#include <string>

#include "platform/desktop/gsettings.hpp"
#include "platform/desktop/lock_screen.hpp"
#include "platform/desktop/spanned_picture.hpp"

namespace tovanel {

inline constexpr std::string_view kGnomeBackgroundSchema = "org.gnome.desktop.background";
inline constexpr std::string_view kGnomeScreensaverSchema = "org.gnome.desktop.screensaver";

// picture-uri and picture-uri-dark to the picture, picture-options "spanned".
class GnomeBackgroundSetting final : public SpannedPictureSetting {
 public:
  explicit GnomeBackgroundSetting(const GSettingsWriter& settings) : settings_(settings) {}
  bool available() const override;
  std::expected<void, std::string> show(const std::filesystem::path& picture) override;

 private:
  const GSettingsWriter& settings_;
};

// Copies the picture into `folder` first: the caller's file may be deleted
// later (rendered wallpapers are), and GNOME reads the file at each lock.
class GnomeLockScreen final : public LockScreen {
 public:
  GnomeLockScreen(const GSettingsWriter& settings, std::filesystem::path folder)
      : settings_(settings), folder_(std::move(folder)) {}
  std::expected<void, DesktopError> set_image(const std::filesystem::path& image) override;

 private:
  const GSettingsWriter& settings_;
  std::filesystem::path folder_;
};

}  // namespace tovanel
