/*
 * Sends wallpaper messages to one log file, either at once or gathered in HeldWallpaperLines,
 * which formats each line with the clock when it is added and appends them all together later.
 */
#include "wallpaper/wallpaper_log.hpp"

#include "common/log_file.hpp"
#include "core/failure_log.hpp"

namespace tovanel {

void append_wallpaper_log(const AppDataDirs& dirs, const Clock& clock, std::string_view message) {
  append_log_line(dirs.logs, kWallpaperLogFile, message, clock);
}

void append_wallpaper_log(AppContext& app, std::string_view message) {
  data_folder_log(app.env, app.package, app.clock, kWallpaperLogFile)(message);
}

void HeldWallpaperLines::add(std::string_view message) {
  text_ += format_log_line(message, *clock_);
}

WallpaperLog HeldWallpaperLines::log() {
  // The returned function keeps `this`, so the object must stay in place and outlive it.
  return [this](std::string_view message) { add(message); };
}

void HeldWallpaperLines::write(const AppDataDirs& dirs) {
  append_log_text(dirs.logs, kWallpaperLogFile, text_);
  text_.clear();
}

}  // namespace tovanel
