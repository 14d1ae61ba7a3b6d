#pragma once
// The whole screen's picture that desktops drawing one spanned picture are
// pointed at: a PNG of a new name in the state folder each time (desktops
// reload only on a changed value), the earlier ones removed once no setting
// names them.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/pending_file.hpp"
#include "common/result.hpp"
#include "imaging/decoded_image.hpp"
#include "platform/desktop/spanned_picture.hpp"

namespace tovanel {

// The settings given, in order, named the new picture; on a failure the new
// file is gone again.
Result<std::filesystem::path, DesktopError> write_screen_picture(
    const DecodedImage& screen, const std::filesystem::path& folder,
    const std::vector<SpannedPictureSetting*>& settings);

// The same in two steps, so that the file can be written while the screen is
// still being drawn: the picture under its new name, not yet in place...
struct WrittenScreenPicture {
  PendingFile file;
  std::string name;
};
Result<WrittenScreenPicture, DesktopError> write_screen_picture_file(
    const DecodedImage& screen, const std::filesystem::path& folder);
// ...then put in place and named by the settings.
Result<std::filesystem::path, DesktopError> show_screen_picture(
    WrittenScreenPicture picture, const std::filesystem::path& folder,
    const std::vector<SpannedPictureSetting*>& settings);

// The program's latest screen picture that one of `settings` names, when one
// does and the file is there.
std::optional<std::filesystem::path> shown_screen_picture(
    const std::filesystem::path& folder, const std::vector<SpannedPictureSetting*>& settings);

// The settings of `all` whose desktop is installed here.
std::vector<SpannedPictureSetting*> available_settings(
    const std::vector<SpannedPictureSetting*>& all);

}  // namespace tovanel
