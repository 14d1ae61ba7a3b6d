#include "platform/desktop/cinnamon_mate_settings.hpp"

namespace tovanel {

namespace fs = std::filesystem;

bool CinnamonBackgroundSetting::available() const {
  return settings_.has_schema(kCinnamonBackgroundSchema);
}

std::expected<void, std::string> CinnamonBackgroundSetting::show(const fs::path& picture) {
  const auto uri = file_uri(picture);
  if (!uri) return std::unexpected("not an absolute path: " + picture.string());
  return settings_.set_strings(kCinnamonBackgroundSchema,
                               {{"picture-uri", *uri}, {"picture-options", "spanned"}});
}

bool MateBackgroundSetting::available() const {
  return settings_.has_schema(kMateBackgroundSchema);
}

std::expected<void, std::string> MateBackgroundSetting::show(const fs::path& picture) {
  if (!picture.is_absolute()) return std::unexpected("not an absolute path: " + picture.string());
  return settings_.set_strings(kMateBackgroundSchema, {{"picture-filename", picture.string()},
                                                       {"picture-options", "spanned"}});
}

}  // namespace tovanel
