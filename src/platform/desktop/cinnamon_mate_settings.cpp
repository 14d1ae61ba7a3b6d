/*
 * Sets and reads one spanned background picture through GSettings for two desktops. The two
 * classes follow the same steps but differ in schema and picture format: Cinnamon stores a file
 * URI, MATE a plain path. A setting is available when its schema is installed.
 */
#include "platform/desktop/cinnamon_mate_settings.hpp"

namespace tovanel {

namespace fs = std::filesystem;

bool CinnamonBackgroundSetting::available() const {
  return settings_.has_schema(kCinnamonBackgroundSchema);
}

Result<void, DesktopError> CinnamonBackgroundSetting::show(const fs::path& picture) {
  // A relative path has no file URI, so it is refused before any setting changes.
  const auto uri = file_uri(picture);
  if (!uri) return std::unexpected(DesktopError{"not an absolute path: " + picture.string()});
  return settings_.set_strings(kCinnamonBackgroundSchema,
                               {{"picture-uri", *uri}, {"picture-options", "spanned"}});
}

bool MateBackgroundSetting::available() const {
  return settings_.has_schema(kMateBackgroundSchema);
}

Result<void, DesktopError> MateBackgroundSetting::show(const fs::path& picture) {
  // MATE needs no URI conversion that would catch a relative path, so the check is made here.
  if (!picture.is_absolute())
    return std::unexpected(DesktopError{"not an absolute path: " + picture.string()});
  return settings_.set_strings(kMateBackgroundSchema, {{"picture-filename", picture.string()},
                                                       {"picture-options", "spanned"}});
}

std::optional<fs::path> CinnamonBackgroundSetting::shown() const {
  const auto value = settings_.get_string(kCinnamonBackgroundSchema, "picture-uri");
  if (!value) return std::nullopt;
  return file_path_from_uri(*value);
}

std::optional<fs::path> MateBackgroundSetting::shown() const {
  const auto value = settings_.get_string(kMateBackgroundSchema, "picture-filename");
  // An empty filename means no picture is set, and is not passed on as an empty path.
  if (!value || value->empty()) return std::nullopt;
  return fs::path(*value);
}

}  // namespace tovanel
