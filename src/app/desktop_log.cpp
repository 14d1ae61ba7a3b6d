/*
 * Binds the shared data-folder log to the wallpaper log's file name, giving desktop backends a
 * ready sink.
 */
#include "app/desktop_log.hpp"

#include "core/failure_log.hpp"
#include "wallpaper/wallpaper_log.hpp"

namespace tovanel {

DesktopLog wallpaper_log_for_desktop(const Environment& env, const PackageIdentity& package,
                                     const Clock& clock) {
  return data_folder_log(env, package, clock, kWallpaperLogFile);
}

}  // namespace tovanel
