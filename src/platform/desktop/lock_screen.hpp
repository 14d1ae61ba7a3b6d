#pragma once
// The picture the desktop's lock screen shows.
#include <expected>
#include <filesystem>
#include <string_view>

#include "common/result.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"

namespace tovanel {

inline constexpr std::string_view kLockScreenCopyFailed = "failed to open lock screen image file";
inline constexpr std::string_view kLockScreenNotSet = "failed to set lock screen image";

class LockScreen {
 public:
  virtual ~LockScreen() = default;
  // Blocking. `image` exists when called; the desktop may read it at every lock.
  virtual Result<void, DesktopError> set_image(const std::filesystem::path& image) = 0;
};

}  // namespace tovanel
