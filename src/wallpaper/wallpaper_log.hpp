#pragma once
// "wallpaper.log" in the logs folder: one line per call, written by every
// piece of wallpaper work. Nothing here ever fails towards the caller.
#include <string_view>

#include "common/clock.hpp"
#include "core/app_context.hpp"
#include "storage/data_dirs.hpp"

namespace tovanel {

inline constexpr std::string_view kWallpaperLogFile = "wallpaper.log";

// Appends the line to the resolved folders' log.
void append_wallpaper_log(const AppDataDirs& dirs, const Clock& clock, std::string_view message);

// Resolves the data folders for this one line; when they cannot be had, the
// line is dropped.
void append_wallpaper_log(AppContext& app, std::string_view message);

}  // namespace tovanel
