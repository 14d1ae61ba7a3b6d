#pragma once
// What the GTK shell's files share: its windows and the state behind
// GtkShell. Everything here belongs to the main thread unless it says otherwise.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge_message.hpp"
#include "bridge/window_permissions.hpp"
#include "common/result.hpp"
#include "common/worker_pool.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/gtk_shell.hpp"
#include "shell/main_thread.hpp"

namespace tovanel {

// The pages' origin: the program's own files.
inline constexpr std::string_view kAppOrigin = "app://localhost/";
// The event a page listens to when it wants to hold back its window's closing.
inline constexpr std::string_view kCloseRequested = kCloseRequestedEvent;

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

struct Window {
  std::string label;
  GtkShell::Impl* shell = nullptr;
  // The page's address, loaded again by a view made after a release.
  std::string url;
  // Whether the window is on screen, as the display last said: hidden by the
  // program, withdrawn by someone else, but not merely minimised.
  bool hidden = true;
  // A resize takes effect only when the window manager answers; centring right
  // after it must use the size asked for, not the old one.
  int requested_width = 0;
  int requested_height = 0;
  GtkWindow* window = nullptr;
  // None while released (see rest_view): the window stays, without a page.
  WebKitWebView* view = nullptr;
  // Whether the view's page has finished loading since it was last asked to
  // load: a web process that ends before that is not replaced again.
  bool page_loaded = false;
  // The start state's script while the view's first document has not
  // committed; taken out then, so that a reload asks afresh.
  UserScriptPtr start_script;
  EventListeners listeners;
};

// The compiled-in 16 x 16 RGBA icon; the pixels stay where they are.
GdkPixbuf* window_icon_pixbuf();

// Moves and sizes `window` to `rect`, given in device pixels.
void place_window(GtkWindow* window, const PhysicalRect& rect);

// A window kept off screen while monitors are covered, and where it was.
struct HeldWindow {
  std::string label;
  // Where it stood before it was hidden; none when it was not on screen.
  std::optional<GdkRectangle> place;
  bool maximized = false;
  // A minimised window is withdrawn too: its task button would bring it back.
  bool iconified = false;
};

// While any window covers a monitor, the covers are all the program shows:
// every other window is hidden, a window asked to show waits, and all come
// back as they were once the last cover has gone. On X the covers hold the
// keyboard and the pointer, and rise above whatever else rises.
struct Covering {
  std::set<std::string, std::less<>> covers;
  std::vector<HeldWindow> held;
  guint raise_timer = 0;
  guint grab_retry = 0;
  bool grabbed = false;
  // A refusal is told once, not at every retry.
  bool told_refusal = false;
  // On Wayland, each cover's monitor as last asked for (its rectangle and its
  // output's name): the toolkit may hear of an output after the program has,
  // and the covers are put on their monitors again when it does.
  std::map<std::string, std::pair<PhysicalRect, std::string>, std::less<>> places;
  gulong monitor_added = 0;
};

struct GtkShell::Impl {
  Impl(GtkShell& owner, const ApplicationContext& context, Opener& opener,
       const LocalFileScope& scope, ShellOptions options)
      : owner(owner), context(context), opener(opener), scope(scope), options(std::move(options)) {}

  GtkShell& owner;
  const ApplicationContext& context;
  Opener& opener;
  const LocalFileScope& scope;
  ShellOptions options;
  MainThreadCalls main;
  CommandHandler* commands = nullptr;
  WebKitWebContext* web_context = nullptr;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows;
  Covering covering;
  // The file dialogs open now, newest last: hidden while the screensaver is up.
  std::vector<GtkWidget*> open_dialogs;
  std::atomic<bool> loop_running = false;
  // Every window the shell makes shows the program's icon.
  GObjectPtr<GdkPixbuf> window_icon{window_icon_pixbuf()};
  std::atomic<bool> stopped = false;
  // Cancels the pending release of the hidden main window's view; empty when none.
  std::function<void()> cancel_rest_timer;
  int exit_code = 0;
  // False once the shell is going: queued work then only lets go of what it holds.
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

  // Hands addresses to the desktop's browser, which may take a while to start.
  WorkerPool url_openers{2, WorkerPool::kIdleTimeout, "url-opener"};
  // Opens the local-file scheme's files. Last, so it is gone first: a job that
  // is still running is waited for, one not yet started is dropped.
  WorkerPool file_openers{4, WorkerPool::kIdleTimeout, "file-opener"};

  Window* find(std::string_view label) {
    const auto found = windows.find(label);
    return found == windows.end() ? nullptr : found->second.get();
  }

  template <class F>
  Result<void, std::string> with_window(std::string_view label, F action) {
    return main.run([&, label = std::string(label)]() -> Result<void, std::string> {
      Window* window = find(label);
      if (!window) return std::unexpected("window not found: " + label);
      return action(*window);
    });
  }

  // The web context with its data folders, the two schemes and automation.
  void set_up_context();
  Result<void, std::string> create(const WindowConfig& config);
  // Gives `window` a web view loading its page; it must have none.
  void make_view(Window& window);
  // The main window's resting: a hidden main window's view is released after
  // the configured delay while no other window is open, and made anew when the
  // window is shown again.
  void window_hidden(Window& window);
  void window_shown(Window& window);
  void other_window_gone();
  void cancel_rest();
  // The release of the hidden main window's view after `delay`, in place of
  // any pending one.
  void arm_rest(std::chrono::milliseconds delay);
  void rest_timer_fired();
  void rest_view(Window& window);
  // A hidden main window whose view was let go gets a new one ahead of being
  // shown; it is let go again if the window stays hidden, sooner than a view
  // that was shown.
  void prepare(Window& window);
  // A command a page posted to the command address, answered as the request.
  void receive_command(WebKitURISchemeRequest* request);
  // One command message of `window`, answered through `responder`.
  void dispatch(Window& window, std::string_view message, ResponderPtr responder);
  // To every window whose page listens to `event`, or to `only`.
  void emit(std::string_view event, const std::string& payload, Window* only);
  void quit(int code);
  std::optional<GdkMonitor*> monitor_of(Window& window);
  // See Covering. Whether a window other than a cover must stay off screen now.
  bool holding(const Window& window) const {
    return !covering.covers.empty() && !covering.covers.contains(window.label);
  }
  // Makes `window` a cover; the first one hides every other window.
  void begin_cover(Window& window);
  // Keeps `window` off screen until the covers are gone, shown then.
  void hold(Window& window);
  void cover_mapped(Window& window);
  void cover_gone(std::string_view label);
  // Takes the keyboard and the pointer for the covers; false when refused.
  bool grab_for_covers();
  void raise_covers();
  // Each Wayland cover on its monitor as last asked for, found afresh.
  void place_covers_again();
  // Where a window the shell makes opens: on the main window's monitor while
  // that is on screen, else on the pointer's, centred in its work area and
  // small enough to lie on it whole.
  GdkMonitor* monitor_for_new_window(GdkDisplay* display);
  void place_new_window(GtkWindow* window, const WindowConfig& config);
  // Runs a modal dialog to its answer; GTK_RESPONSE_NONE when it is destroyed first.
  int run_dialog(GtkDialog* dialog);
  std::optional<std::string> choose_file(GtkFileChooserAction action,
                                         const FileDialogRequest& request);
  // `request` with the configured start folder where it names none. Off the
  // main loop: finding the folder may run a program.
  FileDialogRequest with_start_folder(const FileDialogRequest& request) const;
  // Opens `url` with the desktop's opener off the main loop.
  void open_url(std::string url);
};

// The shell behind a web view the shell made.
GtkShell::Impl& shell_of(WebKitWebView* view);

}  // namespace tovanel
