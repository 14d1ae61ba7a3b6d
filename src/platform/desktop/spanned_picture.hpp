#pragma once
// A desktop that draws its own background from one picture stretched over the
// bounding box of all monitors ("spanned"), named in its settings. GNOME is
// one; the root-window wallpaper hands it the screen's composite.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"

namespace tovanel {

class SpannedPictureSetting {
 public:
  virtual ~SpannedPictureSetting() = default;
  // Whether this desktop's settings exist on this system at all.
  virtual bool available() const = 0;
  // Points the desktop at `picture`. Pass a new file name for each new
  // picture: desktops reload only when the value changes.
  virtual Result<void, DesktopError> show(const std::filesystem::path& picture) = 0;
  // The picture the setting names now; none when it names no local file.
  virtual std::optional<std::filesystem::path> shown() const = 0;
};

}  // namespace tovanel
