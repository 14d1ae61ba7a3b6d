#pragma once
// The tray icon: built once at set-up, re-labelled when the page settles its
// language, and the way back to the main window.
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/tray_menu.hpp"
#include "common/result.hpp"
#include "core/failure_log.hpp"
#include "core/shell.hpp"
#include "core/tray_host.hpp"

namespace tovanel {

std::vector<TrayMenuItem> build_tray_menu(std::string_view language);

// `stored_language` gives the signed-in user's saved language, "" when there is none.
// What a click cannot do goes to `log`.
Result<void, std::string> build_tray(TrayHost& tray, Shell& shell,
                                     const std::function<std::string()>& stored_language,
                                     FailureLog log);

// Body of `set_tray_language`: a plain error text on failure.
Result<void, std::string> set_tray_language(TrayHost& tray, std::string_view language);

// Shows and focuses "main" when it exists; a failure goes to `log`.
void show_main_window(Shell& shell, const FailureLog& log);
// Gets "main"'s page ready ahead of its showing, when it exists.
void prepare_main_window(Shell& shell);

// The tray's Quit: the main loop ends, and the program stops its background
// work and exits 0.
void quit_program(Shell& shell);

}  // namespace tovanel
