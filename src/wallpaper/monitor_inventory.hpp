#pragma once
// Which monitors there are, in which order, and under which device paths the
// desktop knows them: for the wallpaper job, the rotation tick, the
// screensaver and the settings page.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "common/command_error.hpp"
#include "common/json_text.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"
#include "model/event_payloads.hpp"

namespace tovanel {

inline constexpr const char* kMonitorLoadFailed = "WALLPAPER_MONITOR_LOAD_FAILED";

// "portrait" when narrower than high, "square", else "landscape".
std::string monitor_orientation(std::uint32_t width, std::uint32_t height);

// The desktop's monitors, or the shell's when the desktop fails or lists none,
// sorted by left then top (ties keep their order) and numbered from 1. Only a
// failing shell is an error: WALLPAPER_MONITOR_LOAD_FAILED. Keeps no state;
// callable from any thread.
Result<std::vector<MonitorSummary>, CommandError> load_monitor_inventory(AppContext& app);

// The page command: the inventory as a JSON array.
Result<JsonText, CommandError> load_monitor_summaries(AppContext& app);

}  // namespace tovanel
