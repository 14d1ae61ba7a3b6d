#pragma once
// Where the desktop backends report the monitors their own settings did not
// take: the wallpaper log, beside the rest of the wallpaper work.
#include "common/clock.hpp"
#include "common/environment.hpp"
#include "platform/desktop/desktop_facilities.hpp"
#include "platform/package_identity.hpp"

namespace tovanel {

// Resolves the data folders for each line; a line that cannot be written is lost.
DesktopLog wallpaper_log_for_desktop(const Environment& env, const PackageIdentity& package,
                                     const Clock& clock);

}  // namespace tovanel
