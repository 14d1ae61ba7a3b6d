#include "app/setup_app.hpp"

#include <initializer_list>

#include "app/tray.hpp"
#include "app/window_size.hpp"
#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "common/thread_name.hpp"
#include "core/backend_session.hpp"
#include "core/failure_log.hpp"
#include "screensaver/idle_watcher.hpp"
#include "screensaver/screensaver_windows.hpp"
#include "storage/db/user_records.hpp"
#include "viewer/viewable.hpp"

namespace tovanel {

void run_main_window_watchdog(AppContext& app,
                              const std::function<void(std::chrono::milliseconds)>& sleep,
                              std::stop_token stop) {
  const FailureLog log = app_log(app);
  bool reload_failed = false;
  for (int pass = 0; pass < 33 && !stop.stop_requested(); ++pass) {
    sleep(std::chrono::milliseconds(300));
    if (!app.shell.has_window("main")) break;
    auto reloaded = app.shell.eval_script("main", std::string(kBlankPageScript));
    // Once: the passes after it would only repeat the line.
    if (!reload_failed) log_if_failed(log, "blank main page not reloaded", reloaded);
    reload_failed = reload_failed || !reloaded;
  }
  if (app.shell.has_window("main")) {
    log_if_failed(log, "main window not shown", app.shell.show_window("main"));
  }
}

bool hide_main_window_on_close(Shell& shell, std::string_view label, const FailureLog& log) {
  if (label != "main") return false;
  log_if_failed(log, "main window not hidden", shell.hide_window("main"));
  return true;
}

bool handle_close_request(Shell& shell, std::string_view label, const FailureLog& log) {
  // Closing would pass by the PIN and leave the flag set for good.
  if (is_screensaver_label(label)) return true;
  return hide_main_window_on_close(shell, label, log);
}

std::string stored_tray_language(AppContext& app, const AppDataDirs& dirs) {
  const auto user = load_backend_user_id(app.credentials);
  if (!user) return {};
  auto settings = fetch_desktop_settings(app.database, dirs, *user);
  if (!settings || !*settings) return {};
  return (*settings)->language;
}

namespace {

// Folders made by earlier versions were readable by every local user; they are
// ours alone from now on. Only a change is logged, so it shows once.
void restrict_private_folders(std::initializer_list<std::filesystem::path> folders,
                              std::ostream& log) {
  for (const auto& folder : folders) {
    auto restricted = restrict_folder_to_owner(folder);
    if (!restricted) {
      log << "could not make the folder private: " << restricted.error() << '\n';
    } else if (*restricted) {
      log << "made the folder private (0700): " << folder.string() << '\n';
    }
  }
}

void size_main_window(Shell& shell, const FailureLog& log) {
  auto monitor = shell.current_monitor("main");
  if (!monitor) return;
  const auto size = main_window_size(*monitor);
  // Each may fail on its own; a window left at its configured size is still centred.
  log_if_failed(log, "main window not sized",
                shell.set_window_size("main", size.width, size.height));
  log_if_failed(log, "main window not centred", shell.center_window("main"));
}

}  // namespace

Result<void, std::string> setup_app(AppContext& app, SetupServices& services,
                                    const std::optional<std::filesystem::path>& startup_file,
                                    SetupOutcome& outcome) {
  app.gate.may_show = !startup_file.has_value();
  if (!startup_file && has_package_identity(app.package)) {
    outcome.threads.emplace_back([&app, sleep = services.sleep](std::stop_token stop) {
      name_this_thread("window-watch");
      run_main_window_watchdog(app, sleep, stop);
    });
  }

  auto dirs = TRY(app_data_dirs(app.env, app.package));
  restrict_private_folders({application_folder(app.env), dirs.root}, services.errors);
  TRY(init_database(app.database, dirs));
  const FailureLog log = app_log(app);
  TRY(build_tray(
      app.tray, app.shell, [&app, &dirs] { return stored_tray_language(app, dirs); }, log));

  enable_autostart(
      {app.package, services.autostart, services.enable_startup_task, services.errors});

  // A second start's hand-over: the viewer for a file, the main window for a start.
  if (auto folder = make_private_folder(services.instance_socket.parent_path()); folder) {
    auto listener = InstanceListener::start(
        services.instance_socket, app.clock,
        [](const std::string& path) { return is_viewable_image_file(path); },
        [&app, log](const InstanceRequest& request) {
          if (const auto* view = std::get_if<OpenViewRequest>(&request)) {
            app.viewer.open_viewer_for_path(view->path);
          } else {
            show_main_window(app.shell, log);
          }
        });
    // Without an endpoint the program runs on; later starts cannot hand over.
    if (listener) {
      outcome.listener = std::move(*listener);
    } else {
      services.errors << "instance listener failed: " << listener.error() << '\n';
    }
  } else {
    services.errors << "instance listener failed: " << folder.error() << '\n';
  }

  // A session without an idle source keeps the watch off: it has said so.
  if (auto idle = services.idle_time ? services.idle_time() : nullptr) {
    outcome.threads.push_back(spawn_screensaver_idle_watcher(app, std::move(idle)));
  }

  if (app.shell.has_window("main")) size_main_window(app.shell, log);

  if (startup_file) {
    log_if_failed(log, "main window not hidden", app.shell.hide_window("main"));
    outcome.threads.emplace_back(
        [&app, path = startup_file->string()] { app.viewer.open_viewer_for_path(path); });
  }
  return {};
}

}  // namespace tovanel
