#pragma once
// The screensaver's windows, one per monitor, and what they show: the rendered
// wallpapers of the current user on this device.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_error.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"
#include "model/desktop_settings.hpp"
#include "storage/db/wallpaper_records.hpp"

namespace tovanel {

inline constexpr const char* kScreensaverNoMonitors = "SCREENSAVER_NO_MONITORS";
inline constexpr std::string_view kScreensaverLabelPrefix = "screensaver-";
inline constexpr std::string_view kScreensaverTitle = "Myrtel Screensaver";

// A copy of the in-memory settings; the defaults when their lock is poisoned.
DesktopSettings snapshot_settings(AppState& state);

// The rendered wallpapers of the current user and this device, in cycle order;
// empty on any failure.
std::vector<RenderedImageRow> load_device_rendered_images(AppContext& app);

// The window of the monitor with `logical_index`, before placement.
WindowConfig screensaver_window_config(std::uint32_t logical_index, bool pin_mode,
                                       std::string_view language);

// Builds or reuses one window per monitor and covers the monitor with it. A
// failed build ends the walk with its text, as a plain failure; earlier
// windows stay.
Result<void, CommandError> open_screensaver_windows(AppContext& app,
                                                    const DesktopSettings& settings);

// While the screensaver is up, after the monitors have changed: a window for
// each monitor that came, each window over its monitor again, the window of a
// monitor that went closed. The windows already up keep their pages (a PIN
// page still asks for the PIN) and the keyboard. A layout that cannot be read,
// or that has no monitor, leaves every window as it is.
void follow_screensaver_monitors(AppContext& app);

// The output's name in a monitor's device path of the desktop ("DP-1" of
// "xrandr:DP-1"); empty for a path that names none (a Windows-style one).
std::string_view monitor_output_name(std::string_view device_path);

// Whether `label` names a screensaver window, which only screensaver_stop
// closes, and follow_screensaver_monitors for a monitor gone.
bool is_screensaver_label(std::string_view label);

// Destroys every screensaver window and nothing else.
void close_screensaver_windows(AppContext& app);

// Destroys every screensaver window, clears the flag, tells the pages. Never fails.
void screensaver_stop(AppContext& app);

// The existing rendered files of the monitor with `monitor_index`, in cycle order.
Result<std::vector<std::string>, CommandError> load_screensaver_images(AppContext& app,
                                                                       std::uint32_t monitor_index);

}  // namespace tovanel
