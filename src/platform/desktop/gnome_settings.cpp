/*
 * Points GNOME's background at one picture through its file URI and reads the current one back as
 * a path.
 */
#include "platform/desktop/gnome_settings.hpp"

namespace tovanel {

namespace fs = std::filesystem;

bool GnomeBackgroundSetting::available() const {
  return settings_.has_schema(kGnomeBackgroundSchema);
}

Result<void, DesktopError> GnomeBackgroundSetting::show(const fs::path& picture) {
  const auto uri = file_uri(picture);
  if (!uri) return std::unexpected(DesktopError{"not an absolute path: " + picture.string()});
  // One call for all three keys: set_strings checks each before writing and applies them together,
  // so the picture and its spanned mode change at once.
  return settings_.set_strings(
      kGnomeBackgroundSchema,
      {{"picture-uri", *uri}, {"picture-uri-dark", *uri}, {"picture-options", "spanned"}});
}

std::optional<fs::path> GnomeBackgroundSetting::shown() const {
  const auto value = settings_.get_string(kGnomeBackgroundSchema, "picture-uri");
  if (!value) return std::nullopt;
  return file_path_from_uri(*value);
}

}  // namespace tovanel
