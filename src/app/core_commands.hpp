#pragma once
// The command bodies the application core owns itself.
#include <expected>
#include <string>

#include "common/command_error.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"

namespace tovanel {

// Whether screensaver windows are showing; never fails, reads no argument.
bool screensaver_active(AppContext& app);

// Opens a web, mail or phone address with the desktop's default handler. Any
// other address is refused without starting anything, so a page cannot make
// the opener run local files or read the text as an option.
Result<void, CommandError> open_external_url(AppContext& app, std::string url);

// Shows "main" when the set-up step's gate allows it; never fails: a window
// that would not show is logged.
void notify_main_ready(AppContext& app);

// Re-labels the tray menu; the tray's error text as a plain failure.
Result<void, CommandError> set_tray_language_command(AppContext& app, std::string language);

}  // namespace tovanel
