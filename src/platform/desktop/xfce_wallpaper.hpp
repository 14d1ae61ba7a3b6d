#pragma once
// XFCE's desktop draws from its own settings, the xfce4-desktop channel of
// xfconf: /backdrop/screen0/monitor<output>/workspace<N>/last-image and
// image-style, named by the RandR output a monitor shows on, whatever the
// monitor's own name. It knows only the monitors that have an output, and
// its window covers the screen from (0, 0) as far as those monitors reach
// together; with two or more of them it draws one picture spanning the
// window (image-style 6), with one it draws that monitor's picture there
// (image-style 5, zoomed), and what else the window covers it paints black.
// This backend publishes the root window as ever, then points every
// workspace of each such output at that one picture, composed of every
// monitor the drawn rectangle covers. A monitor the window covers without
// drawing on it fails; monitors beyond the window show the root window.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"
#include "platform/desktop/per_monitor_setting.hpp"

namespace tovanel {

// Whether an output name may go into an xfconf property name: letters, digits,
// "-", "_" and "." only.
bool plain_output_name(std::string_view name);

// The property folders ("/backdrop/screen0/monitorDP-1/") of the monitor's
// outputs; none for a monitor without an output.
Result<std::vector<std::string>, std::string> xfce_monitor_folders(const NativeMonitor& monitor);

// What XFCE's desktop draws of `monitors`: one picture made for `surface`
// (none when it knows no monitor), spanning or not, named in the settings of
// the monitors of `named_by`; and the monitors its window covers, in part or
// whole, without drawing on them.
struct XfceLayout {
  std::optional<ScreenBounds> surface;
  bool spanning = false;
  std::vector<std::size_t> named_by;
  std::vector<std::size_t> undrawn;
  friend bool operator==(const XfceLayout&, const XfceLayout&) = default;
};
XfceLayout xfce_layout(const std::vector<NativeMonitor>& monitors);

using XfceOptions = PerMonitorOptions;

class XfceWallpaper final : public PerMonitorSetting {
 public:
  using PerMonitorSetting::PerMonitorSetting;

  std::vector<DesktopError> publish(const std::vector<MonitorPicture>& monitors) override;
};

}  // namespace tovanel
