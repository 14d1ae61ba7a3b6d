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

constexpr std::string_view kScreenPicturePrefix = "wallpaper-";

}  // namespace

Result<fs::path, DesktopError> write_screen_picture(
    const DecodedImage& screen, const fs::path& folder,
    const std::vector<SpannedPictureSetting*>& settings) {
  const auto failed = [](std::string text) {
    return std::unexpected(DesktopError{std::move(text)});
  };
  auto id = random_uuid_v4();
  if (!id) return failed(std::move(id.error()));
  const std::string name = std::string(kScreenPicturePrefix) + *id + ".png";
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return failed(folder.string() + ": " + error.message());
  auto pending = PendingFile::create(folder, name);
  if (!pending) return failed(std::move(pending.error()));
  if (auto written = write_png_quickly(screen, pending->fd()); !written) {
    return failed(std::move(written.error()));
  }
  const fs::path target = fs::absolute(folder / name, error);
  if (auto committed = pending->commit(target); !committed) {
    return failed(std::move(committed.error()));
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
    if (other != name && other.starts_with(kScreenPicturePrefix) && other.ends_with(".png")) {
      std::error_code ignored;
      fs::remove(entry.path(), ignored);
    }
  }
  return target;
}

std::optional<fs::path> shown_screen_picture(const fs::path& folder,
                                             const std::vector<SpannedPictureSetting*>& settings) {
  std::error_code error;
  const fs::path absolute = fs::absolute(folder, error);
  for (const auto* setting : settings) {
    if (setting == nullptr || !setting->available()) continue;
    const auto picture = setting->shown();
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
