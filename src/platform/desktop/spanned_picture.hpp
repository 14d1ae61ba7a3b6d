#pragma once
// A desktop that draws its own background from one picture stretched over the
// bounding box of all monitors ("spanned"), named in its settings. GNOME is
// one; the root-window wallpaper hands it the screen's composite.
#include <expected>
#include <filesystem>
#include <string>

namespace tovanel {

class SpannedPictureSetting {
 public:
  virtual ~SpannedPictureSetting() = default;
  // Whether this desktop's settings exist on this system at all.
  virtual bool available() const = 0;
  // Points the desktop at `picture`. Pass a new file name for each new
  // picture: desktops reload only when the value changes.
  virtual std::expected<void, std::string> show(const std::filesystem::path& picture) = 0;
};

}  // namespace tovanel
