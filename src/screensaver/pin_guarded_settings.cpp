#include "screensaver/pin_guarded_settings.hpp"

#include <utility>

#include "common/result.hpp"
#include "screensaver/screensaver_pin.hpp"

namespace tovanel {

// Runs the PIN check first; TRY returns its failure at once, so the save is reached only after the
// check has passed.
BootstrapResult save_settings_asking_pin(AppContext& app, DesktopSettings settings,
                                         std::optional<std::string> current_pin) {
  TRY(check_pin_switched_off(app, settings, current_pin));
  return save_settings(app, std::move(settings));
}

}  // namespace tovanel
