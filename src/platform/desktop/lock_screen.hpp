#pragma once
// The picture the desktop's lock screen shows.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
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
  // Why no picture of this program can reach the desktop's lock screen, with
  // the fault LockScreenOwnPicture; none where set_image may set it.
  virtual std::optional<DesktopError> refusal() const { return std::nullopt; }
};

// The lock screen of a desktop whose lockers draw a picture of their own and
// read no key this program writes: nothing is set, and every call says why.
class OwnPictureLockScreen final : public LockScreen {
 public:
  explicit OwnPictureLockScreen(std::string desktop) : desktop_(std::move(desktop)) {}
  Result<void, DesktopError> set_image(const std::filesystem::path&) override {
    return std::unexpected(*refusal());
  }
  std::optional<DesktopError> refusal() const override {
    return DesktopError{"the lock screen of " + desktop_ +
                            " shows a picture of its own, which this program does not set",
                        std::nullopt, DesktopFault::LockScreenOwnPicture};
  }

 private:
  std::string desktop_;
};

}  // namespace tovanel
