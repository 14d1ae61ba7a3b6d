#include "wallpaper/wallpaper_log.hpp"

#include "common/log_file.hpp"

namespace tovanel {

void append_wallpaper_log(const AppDataDirs& dirs, const Clock& clock, std::string_view message) {
  append_log_line(dirs.logs, kWallpaperLogFile, message, clock);
}

void append_wallpaper_log(AppContext& app, std::string_view message) {
  const auto dirs = app_data_dirs(app.env, app.package);
  if (dirs) append_wallpaper_log(*dirs, app.clock, message);
}

}  // namespace tovanel
