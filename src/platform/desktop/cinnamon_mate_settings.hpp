#pragma once
// Cinnamon's and MATE's desktop background, set through GSettings. Both draw
// their own desktop window from one picture; spanned, it covers every monitor
// the way the root window's composite does.
#include <expected>
#include <filesystem>
#include <string>

#include "common/result.hpp"
#include "platform/desktop/gsettings.hpp"
#include "platform/desktop/spanned_picture.hpp"

namespace tovanel {

inline constexpr std::string_view kCinnamonBackgroundSchema = "org.cinnamon.desktop.background";
inline constexpr std::string_view kMateBackgroundSchema = "org.mate.background";

// picture-uri to the picture's file:// URI, picture-options "spanned".
class CinnamonBackgroundSetting final : public SpannedPictureSetting {
 public:
  explicit CinnamonBackgroundSetting(const GSettingsWriter& settings) : settings_(settings) {}
  bool available() const override;
  Result<void, DesktopError> show(const std::filesystem::path& picture) override;
  std::optional<std::filesystem::path> shown() const override;

 private:
  const GSettingsWriter& settings_;
};

// picture-filename to the picture's path, picture-options "spanned".
class MateBackgroundSetting final : public SpannedPictureSetting {
 public:
  explicit MateBackgroundSetting(const GSettingsWriter& settings) : settings_(settings) {}
  bool available() const override;
  Result<void, DesktopError> show(const std::filesystem::path& picture) override;
  std::optional<std::filesystem::path> shown() const override;

 private:
  const GSettingsWriter& settings_;
};

}  // namespace tovanel
