/*
 * Saves a finished screen image as a PNG under a fresh name, puts it in place, points the given
 * desktop settings at it and then deletes the older ones. write_screen_picture runs both steps in
 * one go; the picture handed from the first step to the second carries the pending file and its
 * final name. The same folder has to be given to both steps. The functions keep no state of their
 * own: the file name's prefix is how clean-up and lookup recognise these pictures later.
 */
#include "platform/desktop/screen_picture.hpp"

#include <system_error>

#include "common/failure_of.hpp"
#include "common/pending_file.hpp"
#include "common/uuid.hpp"
#include "imaging/png_encoder.hpp"
#include "platform/desktop/monitor_assignment.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

// Writing, clean-up and lookup all rely on this prefix. After a change, files written under the
// old one would be neither deleted nor recognised.
constexpr std::string_view kScreenPicturePrefix = "wallpaper-";

}  // namespace

Result<WrittenScreenPicture, DesktopError> write_screen_picture_file(const DecodedImage& screen,
                                                                     const fs::path& folder) {
  const auto failed = [](std::string text) {
    return std::unexpected(DesktopError{std::move(text)});
  };
  auto id = random_uuid_v4();
  if (!id) return failed(std::move(id.error()));
  std::string name = std::string(kScreenPicturePrefix) + *id + ".png";
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return failed(folder.string() + ": " + error.message());
  auto pending = PendingFile::create(folder, name);
  if (!pending) return failed(std::move(pending.error()));
  if (auto written = write_png_quickly(screen, pending->fd()); !written) {
    return failed(std::move(written.error()));
  }
  return WrittenScreenPicture{std::move(*pending), std::move(name)};
}

Result<fs::path, DesktopError> show_screen_picture(
    WrittenScreenPicture picture, const fs::path& folder,
    const std::vector<SpannedPictureSetting*>& settings) {
  std::error_code error;
  // The path is made absolute because shown_screen_picture compares a setting's parent folder with
  // the absolute form of the folder.
  const fs::path target = fs::absolute(folder / picture.name, error);
  // Committed before any setting is told, so that a desktop reloading at once finds the file
  // there.
  if (auto committed = picture.file.commit(target); !committed) {
    return std::unexpected(DesktopError{std::move(committed.error())});
  }
  for (auto* setting : settings) {
    if (auto shown = setting->show(target); !shown) {
      fs::remove(target, error);
      return failure_of(shown);
    }
  }
  // The earlier pictures are no longer named anywhere.
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string other = entry.path().filename().string();
    // Prefix and extension must both match, so other files kept in this folder survive.
    if (other != picture.name && other.starts_with(kScreenPicturePrefix) &&
        other.ends_with(".png")) {
      // A picture that can't be removed doesn't fail the call; the next successful one tries it
      // again.
      std::error_code ignored;
      fs::remove(entry.path(), ignored);
    }
  }
  return target;
}

Result<fs::path, DesktopError> write_screen_picture(
    const DecodedImage& screen, const fs::path& folder,
    const std::vector<SpannedPictureSetting*>& settings) {
  auto written = TRY(write_screen_picture_file(screen, folder));
  return show_screen_picture(std::move(written), folder, settings);
}

std::optional<fs::path> shown_screen_picture(const fs::path& folder,
                                             const std::vector<SpannedPictureSetting*>& settings) {
  std::error_code error;
  const fs::path absolute = fs::absolute(folder, error);
  for (const auto* setting : settings) {
    // Null and unavailable entries are skipped here, so an unfiltered list may be passed, unlike
    // in show_screen_picture, which calls every pointer it gets.
    if (setting == nullptr || !setting->available()) continue;
    const auto picture = setting->shown();
    // The folders are compared as text: the same folder spelled differently, say through a
    // symbolic link, doesn't match.
    if (picture && picture->parent_path() == absolute &&
        picture->filename().string().starts_with(kScreenPicturePrefix) && path_exists(*picture)) {
      return picture;
    }
  }
  return std::nullopt;
}

std::vector<SpannedPictureSetting*> available_settings(
    const std::vector<SpannedPictureSetting*>& all) {
  std::vector<SpannedPictureSetting*> settings;
  for (auto* setting : all) {
    if (setting != nullptr && setting->available()) settings.push_back(setting);
  }
  return settings;
}

}  // namespace tovanel
