/*
 * Commands answered through the services of the AppContext: the opener, the window shell and the
 * tray. Error text from the opener or the tray goes back to the caller as a CommandError, while a
 * main window that fails to show leaves only a log line.
 */
#include "app/core_commands.hpp"

#include "app/tray.hpp"
#include "bridge/external_url.hpp"
#include "common/failure_of.hpp"
#include "core/failure_log.hpp"

namespace tovanel {

bool screensaver_active(AppContext&) {
  return screensaver_showing().load();
}

Result<void, CommandError> open_external_url(AppContext& app, std::string url) {
  constexpr const char* kFailed = "EXTERNAL_OPEN_FAILED";
  if (!is_allowed_external_url(url)) {
    return std::unexpected(CommandError(kFailed).with_param(
        "error", "only http, https, mailto and tel addresses can be opened"));
  }
  auto opened = app.opener.open(url);
  if (!opened) return std::unexpected(CommandError(kFailed).with_param("error", opened.error()));
  return {};
}

void notify_main_ready(AppContext& app) {
  // A closed gate or an absent window is a quiet return, not a failure to log.
  if (!app.gate.may_show) return;
  if (!app.shell.has_window("main")) return;
  log_if_failed(app_log(app), "main window not shown", app.shell.show_window("main"));
}

Result<void, CommandError> set_tray_language_command(AppContext& app, std::string language) {
  auto set = set_tray_language(app.tray, language);
  if (!set) return plain_failure_of(set);
  return {};
}

}  // namespace tovanel
