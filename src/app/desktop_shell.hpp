#pragma once
// The webview shell and its tray, as the entry point starts them. The GTK shell
// in src/shell implements this header; nothing here names GTK, so the entry
// point and the set-up step stay below the shell.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/application_context.hpp"
#include "bridge/command_call.hpp"
#include "bridge/local_file_scope.hpp"
#include "common/result.hpp"
#include "core/shell.hpp"
#include "core/tray_host.hpp"
#include "platform/gpu_presence.hpp"
#include "platform/opener.hpp"

namespace tovanel {

enum class FileDialogKind { Folder, Save };
// Asks the user for a path; none when cancelled. Runs on the main loop.
using FileDialog = std::function<std::optional<std::string>(FileDialogKind kind,
                                                            const FileDialogRequest& request)>;

struct ShellOptions {
  // Lets WebKit's WebDriver drive the program (--automation).
  bool automation = false;
  // Whether pages are composited with OpenGL. Off, WebKit paints them on the
  // CPU alone: where only a software OpenGL exists that costs the pages'
  // process some 360 MB less and most of its CPU at rest.
  bool accelerated_compositing = true;
  // The webview profile: local storage, caches.
  std::filesystem::path profile_folder;
  // The program's own command line, for restart.
  std::vector<std::string> argv;
  // The executable as resolved at start, which a restart runs; /proc/self/exe
  // when empty.
  std::filesystem::path executable;
  // The environment the program started with ("NAME=value" entries), before it
  // made its page processes' settings: a restart runs with it, and makes them
  // again. The current one when empty.
  std::vector<std::string> environment;
  // The file dialogs; GTK's own file chooser when empty.
  FileDialog file_dialog;
  // Where a file dialog opens when its request names no folder; unset, or an
  // empty path, leaves it to the toolkit. Asked by the thread that wants the
  // dialog, before the main loop shows it.
  std::function<std::filesystem::path()> dialog_folder;
  // Asked first when the user closes a window; true keeps the window (the
  // handler took care of it). Runs on the main loop.
  std::function<bool(const std::string& label)> on_close_request;
  // How long the main window stays hidden (closed to the tray) before its web
  // view is let go, so that the web process and its memory go too; showing
  // the window makes a new view that loads the page afresh. Never while
  // another window is open. None keeps the view for good.
  std::optional<std::chrono::milliseconds> release_hidden_view_after = std::chrono::minutes(10);
  // A view made ahead of a show that did not come (the pointer only passed
  // over the tray icon) is let go sooner: after this, or the delay above when
  // that is shorter.
  std::chrono::milliseconds release_unshown_view_after = std::chrono::seconds(30);
  // Starts the timer of those releases: `fire` runs on the main loop once
  // `delay` has passed, unless the call it returns cancels it first. Unset: a
  // timeout of the main loop. Tests fire it when they choose.
  std::function<std::function<void()>(std::chrono::milliseconds delay, std::function<void()> fire)>
      start_rest_timer;
  // The state a page starts from, as a JSON object the page reads as
  // window.__TOVANEL_START__, handed to it with the page when its view is made
  // so that its first paint needs no round trip; none lets the page ask. Given
  // the window's label; runs on the main loop, so it must be quick. Only the
  // first document of each view gets it: a reload asks afresh.
  std::function<std::optional<std::string>(const std::string& label)> page_start_state;
  // Runs on the main loop when the process is asked to end (SIGTERM, as at a
  // desktop logout, or SIGINT) while the loop runs. Unset: the signals keep
  // their default effect.
  std::function<void()> on_end_signal;
};

class DesktopShell : public Shell {
 public:
  // Creates the configured main window, runs `on_ready` on the main loop, and
  // runs the loop until exit(). Returns the exit code.
  virtual int run(CommandHandler& commands, std::function<void()> on_ready) = 0;
};

struct Desktop {
  std::unique_ptr<DesktopShell> shell;
  // Callable from any thread; the shell carries each call to its main loop.
  std::unique_ptr<TrayHost> tray;
};

// Applies `setup` to the process's environment. Call it first thing in main,
// before any thread starts: another thread may read the environment while it
// changes (GLib's do), and that is not safe.
void prepare_main_process_gl(const SoftwareGlSetup& setup);

// Construct on the program's main thread. `icon_folder` receives the tray
// icon's file where the tray host needs one; `tray_log` hears that no tray
// can take the icon. Fails when there is no display.
Result<Desktop, std::string> make_desktop(const ApplicationContext& context, Opener& opener,
                                          const LocalFileScope& scope, ShellOptions options,
                                          std::filesystem::path icon_folder,
                                          std::function<void(std::string_view)> tray_log = {});

}  // namespace tovanel
