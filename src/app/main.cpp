// Entry point: one instance per user, the application configuration, the
// webview shell with its set-up step, and the command dispatcher.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/application_context.hpp"
#include "app/command_table.hpp"
#include "app/desktop_log.hpp"
#include "app/desktop_shell.hpp"
#include "app/instance_client.hpp"
#include "app/page_start_state.hpp"
#include "app/setup_app.hpp"
#include "app/single_instance.hpp"
#include "app/start_with_login.hpp"
#include "app/tray.hpp"
#include "app/update_commands.hpp"
#include "bridge/command_trace.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/local_file_scope.hpp"
#include "common/clock.hpp"
#include "common/environment.hpp"
#include "common/worker_pool.hpp"
#include "core/app_context.hpp"
#include "core/app_state.hpp"
#include "core/main_window_gate.hpp"
#include "imaging/vips_runtime.hpp"
#include "platform/credential_store.hpp"
#include "platform/desktop/desktop_facilities.hpp"
#include "platform/gpu_presence.hpp"
#include "platform/idle_time.hpp"
#include "platform/main_process_allocator.hpp"
#include "platform/opener.hpp"
#include "platform/page_process_settings.hpp"
#include "platform/print_spooler.hpp"
#include "platform/process_restart.hpp"
#include "platform/resources.hpp"
#include "platform/speech_stand_in.hpp"
#include "platform/user_folders.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/database.hpp"
#include "storage/object_store/object_store_config.hpp"
#include "sync/photo_sync_task.hpp"
#include "update/package_managed_updates.hpp"
#include "update/updater.hpp"
#include "viewer/viewable.hpp"
#include "viewer/viewer_commands.hpp"
#include "wallpaper/auto_wallpaper_schedule.hpp"
#include "wallpaper/rotation_playlist.hpp"
#include "wallpaper/startup_task.hpp"

namespace {

using namespace tovanel;
namespace fs = std::filesystem;

// The first argument naming an existing viewable picture, made absolute so a
// running instance can open it from its own working folder.
std::optional<fs::path> startup_file(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (is_viewable_image_file(arguments[i])) {
      std::error_code error;
      const auto absolute = fs::absolute(arguments[i], error);
      return error ? fs::path(arguments[i]) : absolute;
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  // Answered before anything starts: no instance lock, no display, no data folder.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--version") {
      std::printf("tovanel-desktop %s\n", TOVANEL_VERSION);
      return 0;
    }
  }
  ProcessEnvironment env;
  // What the programs it starts for the user get, before the settings below.
  const std::vector<std::string> start_environment = current_environment();
  const bool gpu_renderer = has_gpu_renderer(env);
  // Here, while this is the process's only thread.
  prepare_main_process_gl(software_gl_setup(env, gpu_renderer));
  apply_page_process_settings(page_process_settings(env, speech_stand_in_folder()));
  limit_main_process_arenas(env);
  settle_vips_environment();
  bool automation = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) automation |= arguments[i] == "--automation";
  const auto file = startup_file(arguments);

  SystemClock clock;
  SingleInstanceDeps instance{env,
                              clock,
                              static_cast<std::uint32_t>(::getpid()),
                              std::chrono::seconds(5),
                              [](auto pause) { std::this_thread::sleep_for(pause); },
                              std::nullopt};
  if (const auto from = env.get(kRestartedFromVariable))
    instance.replaced_pid = parse_lock_pid(*from);
  // Holds the instance lock until the very end of the process.
  const auto check = ensure_single_instance(file, instance);
  if (!check) {
    std::fprintf(stderr, "Failed to ensure single instance: %s\n", check.error().c_str());
    return 1;
  }
  switch (check->role) {
    case InstanceRole::Running:
      break;
    case InstanceRole::HandedOver:
      return 0;
    case InstanceRole::Unanswered:
      std::fprintf(stderr,
                   "Tovanel Desktop is already running but did not answer; not starting again\n");
      return 0;
    case InstanceRole::ReplacedStillRunning:
      std::fprintf(stderr, "The Tovanel Desktop being restarted did not end; not starting again\n");
      return 0;
  }

  // Resolved now: after an update has swapped the program's folder,
  // /proc/self/exe names the old file.
  std::error_code no_exe;
  const fs::path executable = fs::read_symlink("/proc/self/exe", no_exe);
  UpdaterOverrides update_overrides{env.get(kUpdateEndpointVariable), std::nullopt, std::nullopt};
  if (automation) {
    update_overrides.pubkey = env.get(kUpdatePubkeyVariable);
    update_overrides.ca_file = env.get(kUpdateCaFileVariable);
  }
  auto context =
      build_on_large_stack([&] { return generate_context(embedded_ui_files(), update_overrides); });
  if (!context) {
    std::fprintf(stderr, "%s\n", context_failure_line(context.error()).c_str());
    return 101;
  }

  UnpackagedIdentity package;
  AppState state;
  XdgOpener opener(start_environment);
  const fs::path app_folder = application_folder(env);
  auto credentials = make_credential_store(env, app_folder);
  Database database(*credentials);
  MainWindowGate gate;
  AutoWallpaperScheduler wallpaper_schedule(
      [](std::chrono::seconds step) { std::this_thread::sleep_for(step); },
      session_monitor_watch());
  // The records and pictures the desktop's settings name live beside the data.
  DesktopFacilities desktop_facilities = make_desktop_facilities(
      env, app_folder / "desktop", wallpaper_log_for_desktop(env, package, clock));
#ifdef NDEBUG
  const std::optional<fs::path> source_tree;
#else
  const std::optional<fs::path> source_tree = fs::path(TOVANEL_SOURCE_DIR);
#endif
  const ResourceLayout resources = resource_layout(executable);
  const AppLocalFileScope scope(
      fixed_local_file_roots(app_folder / "Tovanel", resources.folder, source_tree), state,
      stored_local_folders(database, [&] { return app_data_dirs(env, package); }));

  ShellOptions options;
  options.automation = automation;
  // Composited on Mesa's software renderer, the pages cost far more than they
  // gain; painted on the CPU they look the same.
  options.accelerated_compositing = gpu_renderer;
  options.profile_folder = app_folder / "webview";
  options.argv = arguments;
  options.executable = executable;
  options.environment = start_environment;
  options.dialog_folder = [&env] { return file_dialog_folder(env).value_or(fs::path()); };
  if (const auto delay = env.get(kViewReleaseVariable)) {
    options.release_hidden_view_after = parse_view_release_delay(*delay);
    if (!options.release_hidden_view_after) {
      std::fprintf(stderr, "%s is not a number of milliseconds\n",
                   std::string(kViewReleaseVariable).c_str());
      return 101;
    }
  }
  Shell* shell_ptr = nullptr;
  const FailureLog app_failures = data_folder_log(env, package, clock);
  // Closing the main window only hides it: the program lives on in the tray.
  options.on_close_request = [&shell_ptr, &app_failures](const std::string& label) {
    return shell_ptr && handle_close_request(*shell_ptr, label, app_failures);
  };
  // A logout or Ctrl+C ends the program as the tray's Quit does.
  options.on_end_signal = [&shell_ptr] {
    if (shell_ptr) quit_program(*shell_ptr);
  };
  AppContext* app_ptr = nullptr;
  // A main page made while the state is in memory starts from it.
  options.page_start_state = [&app_ptr, &context](const std::string& label) {
    if (!app_ptr || label != context->main_window.label) return std::optional<std::string>();
    return main_page_start_state(*app_ptr, context->version_text);
  };
  auto desktop =
      make_desktop(*context, opener, scope, std::move(options), app_folder / "icons", app_failures);
  if (!desktop) {
    std::fprintf(stderr, "Failed to run app: %s\n", desktop.error().c_str());
    return 101;
  }
  DesktopShell& shell = *desktop->shell;
  TrayHost& tray = *desktop->tray;
  shell_ptr = &shell;
  ViewerWindowOpener viewer(shell, state, app_failures);

  XdgAutostart autostart(env, executable, std::cerr);
  StartWithLogin sign_in_autostart({package, autostart, {}, std::cerr});
  BackgroundPhotoSync photo_sync;
  std::optional<ObjectStoreOverride> store_override;
  if (automation) {
    auto read = read_object_store_override(env);
    if (!read) {
      std::fprintf(stderr, "Failed to set up the object store: %s\n", read.error().c_str());
      return 101;
    }
    store_override = std::move(*read);
  }
  const ObjectStoreConfigSource object_store(env, std::move(store_override));
  PlaylistCache playlist;
  // A copy the package manager installed is updated by it alone.
  std::unique_ptr<UpdateService> updater;
  if (resources.system_package) {
    updater = std::make_unique<PackageManagedUpdates>();
  } else {
    auto update_config = updater_config(*context, executable);
    if (!update_config) {
      std::fprintf(stderr, "Failed to set up the updater: %s\n", update_config.error().c_str());
      return 101;
    }
    auto self_updater = std::make_unique<Updater>(std::move(*update_config), std::cerr);
    self_updater->remove_unpacking_leftovers();
    updater = std::move(self_updater);
  }
  const std::unique_ptr<PrintSpooler> print_spooler = make_cups_spooler();

  // Declared after everything its jobs use, so it is gone before them.
  WorkerPool pool;
  AppContext app{shell,
                 state,
                 pool,
                 env,
                 package,
                 clock,
                 opener,
                 *credentials,
                 database,
                 gate,
                 tray,
                 viewer,
                 wallpaper_schedule,
                 photo_sync,
                 sign_in_autostart,

                 *desktop_facilities.wallpaper,
                 *desktop_facilities.lock_screen,
                 object_store,
                 playlist,
                 *print_spooler,
                 *updater};
  app_ptr = &app;
  Dispatcher dispatcher(app, command_table());
  CommandHandler* handler = &dispatcher;
  std::unique_ptr<TracingCommandHandler> trace;
  if (const auto record = env.get("TOVANEL_COMMAND_TRACE"); automation && record) {
    trace = std::make_unique<TracingCommandHandler>(dispatcher, *record);
    handler = trace.get();
  }

  SetupServices services{
      autostart,
      std::cerr,
      [&autostart] { return enable_startup_task(autostart, std::cerr); },
      instance_socket_path(env),
      [](auto pause) { std::this_thread::sleep_for(pause); },
      [&env] { return make_session_idle_time(env, standard_error_desktop_log()); }};
  // Declared after the shell and the state, so its threads stop before they go.
  SetupOutcome outcome;
  const int code = shell.run(*handler, [&] {
    if (auto ready = setup_app(app, services, file, outcome); !ready) {
      std::fprintf(stderr, "Failed to setup app: %s\n", ready.error().c_str());
      shell.exit(101);
    }
  });
  // The rotation's loop ends only through its flag, and the pool waits for
  // its jobs when it goes: stopped here, quitting waits at most one step. The
  // pool is closed first: a job still running (a photo sync, which ends by
  // restarting the rotation) would otherwise start a rotation after this stop,
  // and quitting would wait for it for good.
  pool.close();
  wallpaper_schedule.stop(app);
  return code;
}
