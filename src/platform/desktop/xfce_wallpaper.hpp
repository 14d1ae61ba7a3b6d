#pragma once
// XFCE's desktop draws each monitor from its own settings, the xfce4-desktop
// channel of xfconf: /backdrop/screen0/monitor<output>/workspace<N>/last-image,
// named by the RandR output the monitor shows on, whatever the monitor's own
// name. This backend publishes the root window as ever and then points every
// workspace of each output at a copy of its monitor's picture. XFCE draws no
// monitor that has no output: the root window shows those.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/desktop_wallpaper.hpp"
#include "platform/desktop/per_monitor_setting.hpp"

namespace tovanel {

// Whether an output name may go into an xfconf property name: letters, digits,
// "-", "_" and "." only.
bool plain_output_name(std::string_view name);

// The property folders ("/backdrop/screen0/monitorDP-1/") of the monitor's
// outputs; none for a monitor without an output.
std::expected<std::vector<std::string>, std::string> xfce_monitor_folders(
    const NativeMonitor& monitor);

using XfceOptions = PerMonitorOptions;

class XfceWallpaper final : public PerMonitorSetting {
 public:
  using PerMonitorSetting::PerMonitorSetting;

  // Points each monitor's workspaces at a copy of its picture; one error per
  // monitor that was not set.
  std::vector<DesktopError> publish(
      const std::vector<NativeMonitor>& monitors,
      const std::vector<std::pair<NativeMonitor, std::filesystem::path>>& pictures) override;
};

}  // namespace tovanel
