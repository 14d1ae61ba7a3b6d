#pragma once
// XFCE's desktop draws each monitor from its own settings, the xfce4-desktop
// channel of xfconf: /backdrop/screen0/monitor<output>/workspace<N>/last-image.
// This backend publishes the root window as ever and then points every
// workspace of each monitor at a copy of its picture. A desktop that does not
// answer is logged per monitor; the root window's result stands.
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

using XfceOptions = PerMonitorOptions;

class XfceWallpaper final : public PerMonitorSetting {
 public:
  using PerMonitorSetting::PerMonitorSetting;

  // Points each monitor's workspaces at a copy of its picture; one error per
  // monitor that was not set.
  std::vector<DesktopError> publish(
      const std::vector<std::pair<NativeMonitor, std::filesystem::path>>& pictures) override;
};

}  // namespace tovanel
