#pragma once
// A Wayland compositor as a client sees it: its outputs, named by connector
// ("wayland:HEADLESS-1") and placed in its logical coordinates (xdg-output,
// else the output's own position and mode over its scale), and the names of
// the globals it offers, which say what else it can do (layer-shell, idle
// notifications).
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"
#include "platform/desktop/wayland_connection.hpp"

namespace tovanel {

struct CompositorFacts {
  // Outputs without a name are left out: nothing can address them.
  std::vector<NativeMonitor> monitors;
  std::set<std::string> globals;
};

// kMonitorCountFailed, with the cause, when the compositor does not answer
// within `answer_limit` at each of its round trips.
Result<CompositorFacts, DesktopError> probe_wayland_compositor(
    const std::optional<std::string>& socket,
    std::chrono::milliseconds answer_limit = kCompositorAnswerLimit);

// The globals' names of the two protocols.
inline constexpr std::string_view kLayerShellGlobal = "zwlr_layer_shell_v1";

}  // namespace tovanel
