#pragma once
// Saving the settings where switching the screensaver's PIN off must show the
// PIN first, as changing it does.
#include <optional>
#include <string>

#include "core/app_context.hpp"
#include "model/desktop_settings.hpp"
#include "settings/settings_commands.hpp"

namespace tovanel {

// save_settings, refused unchanged (nothing in memory or stored) when the
// settings switch the PIN off while it is on and `current_pin` is not it.
BootstrapResult save_settings_asking_pin(AppContext& app, DesktopSettings settings,
                                         std::optional<std::string> current_pin);

}  // namespace tovanel
