#pragma once
// The compositor's outputs watched on a Wayland connection of the watch's
// own: an output announced or withdrawn, and every change an output or its
// xdg-output tells (mode, place, turn, scale), each ending in a `done`.
#include <memory>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"
#include "platform/desktop/monitor_change_watch.hpp"
#include "platform/desktop/wayland_connection.hpp"

namespace tovanel {

// kMonitorWatchFailed, with the cause, when the compositor does not answer the
// first round trips within `answer_limit` each.
Result<std::unique_ptr<MonitorChangeWatch>, DesktopError> watch_wayland_outputs(
    const std::optional<std::string>& socket, MonitorsChanged changed,
    std::chrono::milliseconds answer_limit = kCompositorAnswerLimit);

}  // namespace tovanel
