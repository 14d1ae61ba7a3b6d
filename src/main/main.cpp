// Entry point: builds the application context, lays out the data folders and
// runs the webview shell. The single-instance hand-over, tray and set-up step
// join this as they land.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/clock.hpp"
#include "common/environment.hpp"
#include "common/worker_pool.hpp"
#include "main/app_context.hpp"
#include "main/app_state.hpp"
#include "main/application_context.hpp"
#include "main/command_trace.hpp"
#include "main/data_dirs.hpp"
#include "main/interim_command_handler.hpp"
#include "main/local_file_scope.hpp"
#include "platform/opener.hpp"
#include "shell/gtk_shell.hpp"

int main(int argc, char** argv) {
  using namespace tovanel;
  std::vector<std::string> arguments(argv, argv + argc);
  bool automation = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) automation |= arguments[i] == "--automation";

  auto context = build_on_large_stack([] { return generate_context(embedded_ui_files()); });
  if (!context) {
    std::fprintf(stderr, "Failed to build the application configuration: %s\n",
                 context.error().c_str());
    return 101;
  }

  ProcessEnvironment env;
  UnpackagedIdentity package;
  AppState state;
  auto dirs = app_data_dirs(env, package);
  if (!dirs) {
    std::fprintf(stderr, "Failed to setup app: %s\n", dirs.error().c_str());
    return 101;
  }
  WorkerPool pool;
  SystemClock clock;
  XdgOpener opener;
  // Resources sit beside the executable, or in the source tree of a development build.
  std::error_code no_exe;
  const auto exe_folder = std::filesystem::read_symlink("/proc/self/exe", no_exe).parent_path();
  const AppLocalFileScope scope(
      {dirs->root, exe_folder / "assets", std::filesystem::path(TOVANEL_SOURCE_DIR) / "assets"},
      state);
  ShellOptions options{automation, application_folder(env) / "webview", arguments, {}};
  GtkShell shell(*context, opener, scope, std::move(options));
  AppContext app{shell, state, pool, env, package, clock, opener};

  // Stand-in until the command dispatcher is wired here.
  InterimCommandHandler commands(app, MainWindowGate{true});
  CommandHandler* handler = &commands;
  std::unique_ptr<TracingCommandHandler> trace;
  if (const auto record = env.get("TOVANEL_COMMAND_TRACE"); automation && record) {
    trace = std::make_unique<TracingCommandHandler>(commands, *record);
    handler = trace.get();
  }
  return shell.run(*handler);
}
