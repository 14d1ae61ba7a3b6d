#pragma once
// Which windows may call a command. Every window the shell makes is of one of
// three kinds, told by its label; each command row names the kinds that may
// call it, and a call from any other window is refused.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"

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
Result<void, std::string> check_window_permission(std::string_view label, std::string_view command,
                                                  WindowSet allowed);

// One event the native side sends the pages, with the kinds of window whose
// pages may listen to it.
struct PageEvent {
  std::string_view name;
  WindowSet windows;
};

// What the shell asks a page that listens for it whether its window may close.
inline constexpr std::string_view kCloseRequestedEvent = "tovanel://close-requested";

// Passes when the window `label` is of a kind that `events` lets listen to
// `event`; the refusal is "Event <name> not allowed by ACL".
Result<void, std::string> check_listen_permission(std::string_view label, std::string_view event,
                                                  std::span<const PageEvent> events);

}  // namespace tovanel
