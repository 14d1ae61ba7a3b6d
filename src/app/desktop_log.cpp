#include "app/desktop_log.hpp"

#include "storage/data_dirs.hpp"
#include "wallpaper/wallpaper_log.hpp"

namespace tovanel {

DesktopLog wallpaper_log_for_desktop(const Environment& env, const PackageIdentity& package,
                                     const Clock& clock) {
  return [&env, &package, &clock](std::string_view line) {
    if (const auto dirs = app_data_dirs(env, package)) append_wallpaper_log(*dirs, clock, line);
  };
}

}  // namespace tovanel
