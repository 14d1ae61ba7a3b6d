/*
 * Decides from a window's label whether it may call a command or listen to an event. Both checks
 * turn the label into a kind with page_window_of, then look for that kind in a WindowSet: the one
 * passed in for a command, the matching row's for an event. A label of no kind and an event
 * without a row are both refused.
 */
#include "bridge/window_permissions.hpp"

#include <algorithm>

#include "screensaver/screensaver_windows.hpp"
#include "viewer/viewer_window.hpp"

namespace tovanel {

std::optional<PageWindow> page_window_of(std::string_view label) {
  if (label == "main") return PageWindow::Main;
  if (label == kViewerWindowLabel) return PageWindow::Viewer;
  if (label.starts_with(kScreensaverLabelPrefix)) {
    const auto index = label.substr(kScreensaverLabelPrefix.size());
    // all_of is true for an empty range, so the bare prefix needs its own test. "screensaver-12"
    // passes; "screensaver-" and "screensaver-1a" do not.
    const bool decimal = !index.empty() && std::all_of(index.begin(), index.end(),
                                                       [](char c) { return c >= '0' && c <= '9'; });
    if (decimal) return PageWindow::Screensaver;
  }
  return std::nullopt;
}

Result<void, std::string> check_window_permission(std::string_view label, std::string_view command,
                                                  WindowSet allowed) {
  const auto window = page_window_of(label);
  if (window && allowed.contains(*window)) return {};
  return std::unexpected("Command " + std::string(command) + " not allowed by ACL");
}

Result<void, std::string> check_listen_permission(std::string_view label, std::string_view event,
                                                  std::span<const PageEvent> events) {
  const auto window = page_window_of(label);
  // The first row with this name decides; a second one would be ignored.
  const auto row = std::find_if(events.begin(), events.end(),
                                [&](const PageEvent& known) { return known.name == event; });
  if (window && row != events.end() && row->windows.contains(*window)) return {};
  return std::unexpected("Event " + std::string(event) + " not allowed by ACL");
}

}  // namespace tovanel
