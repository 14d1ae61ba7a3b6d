/*
 * Copies an image into the program's folder and names that copy in the GNOME and MATE screensaver
 * keys of each schema that is installed. The copy is made before a key names it, and older copies
 * are deleted only once at least one key has accepted the new one. When no key accepts it, the new
 * copy is deleted instead.
 */
#include "platform/desktop/lock_screen_settings.hpp"

#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "platform/desktop/desktop_copies.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

// Also the one name every copy had before they were renamed at each change.
constexpr std::string_view kCopyPrefix = "lock-screen";

}  // namespace

Result<void, DesktopError> SettingsLockScreen::set_image(const fs::path& image) {
  const auto refused = [](const DesktopError& cause) {
    return std::unexpected(failed_because(std::string(kLockScreenNotSet), cause));
  };
  const bool gnome = settings_.has_schema(kGnomeScreensaverSchema);
  const bool mate = settings_.has_schema(kMateScreensaverSchema);
  // Checked before copying, so a system with neither schema gets no stray file.
  if (!gnome && !mate) {
    return refused(DesktopError{"GSettings schema " + std::string(kGnomeScreensaverSchema) +
                                " is not installed"});
  }
  auto copy = copy_for_desktop(image, folder_, std::string(kCopyPrefix) + "-");
  if (!copy) {
    return std::unexpected(DesktopError{std::string(kLockScreenCopyFailed), copy.error()});
  }
  // Holds the first failure only: when both schemas fail, GNOME's is the one reported.
  std::optional<DesktopError> failure;
  bool named = false;
  if (gnome) {
    const auto uri = file_uri(*copy);
    auto set = uri ? settings_.set_strings(kGnomeScreensaverSchema, {{"picture-uri", *uri}})
                   : std::unexpected(DesktopError{"not an absolute path: " + copy->string()});
    if (set) {
      named = true;
    } else {
      failure = std::move(set.error());
    }
  }
  if (mate) {
    if (auto set =
            settings_.set_strings(kMateScreensaverSchema, {{"picture-filename", copy->string()}});
        set) {
      named = true;
    } else if (!failure) {
      failure = std::move(set.error());
    }
  }
  if (!named) {
    // Nothing changed: the copy shown before stays.
    std::error_code ignored;
    fs::remove(*copy, ignored);
    // `failure` has a value here: at least one schema was installed, and each attempt sets either
    // `named` or `failure`.
    return refused(*failure);
  }
  // The copies no setting names any longer.
  remove_other_copies(folder_, kCopyPrefix, {copy->string()});
  // With both schemas installed, one refusal makes the whole call fail, though the other lock
  // screen keeps the new picture.
  if (failure) return refused(*failure);
  return {};
}

}  // namespace tovanel
