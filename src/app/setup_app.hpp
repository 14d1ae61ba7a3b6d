#pragma once
// The set-up step, run once on the shell's main loop when its windows exist.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/autostart.hpp"
#include "app/instance_listener.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"
#include "core/failure_log.hpp"
#include "platform/idle_time.hpp"

namespace tovanel {

struct SetupServices {
  AutostartService& autostart;
  std::ostream& errors;
  // The package's startup task; only packaged runs use it.
  std::function<Result<void, std::string>()> enable_startup_task;
  // The hand-over endpoint's path.
  std::filesystem::path instance_socket;
  std::function<void(std::chrono::milliseconds)> sleep;
  // The screensaver's idle source; none, or a source of none: no screensaver
  // starts by itself.
  std::function<std::unique_ptr<IdleTime>()> idle_time;
};

// What set-up leaves running; it lives until the program ends.
struct SetupOutcome {
  std::unique_ptr<InstanceListener> listener;
  std::vector<std::jthread> threads;
};

inline constexpr std::string_view kBlankPageScript =
    "if(!document.getElementById('root')){location.reload()}";

// Packaged runs without a file: reload a blank main page every 300 ms, 33
// times, then show the main window whatever happened.
void run_main_window_watchdog(AppContext& app,
                              const std::function<void(std::chrono::milliseconds)>& sleep,
                              std::stop_token stop);

// Fails with the data folders', database's or tray's error; the caller prints
// "Failed to setup app: " with it and exits 101.
Result<void, std::string> setup_app(AppContext& app, SetupServices& services,
                                    const std::optional<std::filesystem::path>& startup_file,
                                    SetupOutcome& outcome);

// The close handler: the main window is only hidden, so the program lives on
// in the tray. True when the close was taken care of; other windows close. A
// window that would not hide goes to `log`.
bool hide_main_window_on_close(Shell& shell, std::string_view label, const FailureLog& log);

// The shell's close handler: the main window hides, screensaver windows stay
// (only screensaver_stop closes them), every other window closes.
bool handle_close_request(Shell& shell, std::string_view label, const FailureLog& log);

// The language the tray starts in: the stored user's saved language, or "".
std::string stored_tray_language(AppContext& app, const AppDataDirs& dirs);

}  // namespace tovanel
