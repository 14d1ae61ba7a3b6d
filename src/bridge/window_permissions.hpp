#pragma once
// Which windows may call a command. Every window the shell makes is of one of
// three kinds, told by its label; each command row names the kinds that may
// call it, and a call from any other window is refused.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tovanel {

enum class PageWindow : std::uint8_t { Main = 1, Viewer = 2, Screensaver = 4 };

// A set of window kinds.
class WindowSet {
 public:
  constexpr WindowSet() = default;
  constexpr WindowSet(PageWindow window) : bits_(static_cast<std::uint8_t>(window)) {}
  constexpr bool contains(PageWindow window) const {
    return (bits_ & static_cast<std::uint8_t>(window)) != 0;
  }
  constexpr bool empty() const { return bits_ == 0; }
  friend constexpr WindowSet operator|(WindowSet a, WindowSet b) {
    WindowSet both;
    both.bits_ = static_cast<std::uint8_t>(a.bits_ | b.bits_);
    return both;
  }
  friend constexpr bool operator==(WindowSet, WindowSet) = default;

 private:
  std::uint8_t bits_ = 0;
};

inline constexpr WindowSet kMainWindow{PageWindow::Main};
inline constexpr WindowSet kViewerWindow{PageWindow::Viewer};
inline constexpr WindowSet kScreensaverWindows{PageWindow::Screensaver};

// "main", "viewer", or "screensaver-" followed by a monitor's index in
// decimal; labels match exactly, so "main2" or "xviewer" are of no kind.
std::optional<PageWindow> page_window_of(std::string_view label);

// Passes when the window `label` is of a kind in `allowed`; the refusal is
// "Command <name> not allowed by ACL".
std::expected<void, std::string> check_window_permission(std::string_view label,
                                                         std::string_view command,
                                                         WindowSet allowed);

}  // namespace tovanel
