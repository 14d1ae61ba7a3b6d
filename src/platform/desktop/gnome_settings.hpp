#pragma once
// GNOME's desktop background, set through GSettings.
#include <expected>
#include <filesystem>
#include <string>

#include "common/result.hpp"
#include "platform/desktop/gsettings.hpp"
#include "platform/desktop/spanned_picture.hpp"

namespace tovanel {

inline constexpr std::string_view kGnomeBackgroundSchema = "org.gnome.desktop.background";

// picture-uri and picture-uri-dark to the picture, picture-options "spanned".
class GnomeBackgroundSetting final : public SpannedPictureSetting {
 public:
  explicit GnomeBackgroundSetting(const GSettingsWriter& settings) : settings_(settings) {}
  bool available() const override;
  Result<void, DesktopError> show(const std::filesystem::path& picture) override;
  std::optional<std::filesystem::path> shown() const override;

 private:
  const GSettingsWriter& settings_;
};

}  // namespace tovanel
