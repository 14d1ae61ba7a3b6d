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

#include "common/environment.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"

struct wl_display;

namespace tovanel {

// The compositor's socket: WAYLAND_DISPLAY, under XDG_RUNTIME_DIR unless it is
// a path already; none when either is missing.
std::optional<std::string> wayland_socket(const Environment& env);

// A connection of the caller's own; closed when it goes.
class WaylandConnection {
 public:
  // kNoDesktopConnection when there is no socket or no compositor on it.
  static std::expected<WaylandConnection, DesktopError> open(
      const std::optional<std::string>& socket);
  WaylandConnection(WaylandConnection&& other) noexcept;
  WaylandConnection& operator=(WaylandConnection&&) = delete;
  ~WaylandConnection();
  wl_display* display() const { return display_; }

 private:
  explicit WaylandConnection(wl_display* display) : display_(display) {}
  wl_display* display_ = nullptr;
};

struct CompositorFacts {
  // Outputs without a name are left out: nothing can address them.
  std::vector<NativeMonitor> monitors;
  std::set<std::string> globals;
};

std::expected<CompositorFacts, DesktopError> probe_wayland_compositor(
    const std::optional<std::string>& socket);

// The globals' names of the two protocols.
inline constexpr std::string_view kLayerShellGlobal = "zwlr_layer_shell_v1";

}  // namespace tovanel
