#pragma once
// What the rest of the program needs of the webview shell. The GTK shell in
// src/shell implements it; tests use a recording fake. Every method may be
// called from any thread: the shell carries the work over to its main loop.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace tovanel {

struct WindowConfig {
  std::string label;  // "main", "viewer", "screensaver-N"
  std::string url;    // page path inside the app, such as "index.html?viewer=1"
  std::string title;
  double width = 800;  // logical units
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  bool visible = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool fullscreen = false;
  bool resizable = true;
};

struct MonitorInfo {
  std::string name;
  int x = 0, y = 0;           // physical pixels
  int width = 0, height = 0;  // physical pixels
  double scale_factor = 1.0;
};

struct PhysicalRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// A file-type choice of a file dialog: its name and the extensions it shows,
// without the dot.
struct FileTypeFilter {
  std::string name;
  std::vector<std::string> extensions;

  friend bool operator==(const FileTypeFilter&, const FileTypeFilter&) = default;
};

// What a file dialog shows; the name and the filter serve save dialogs.
struct FileDialogRequest {
  std::string title;
  std::string default_name;
  std::optional<FileTypeFilter> filter;
  // The label of the window the dialog belongs to; none, or a label without
  // a window, leaves it without an owner.
  std::optional<std::string> owner;
  // The folder the dialog opens in; empty leaves it to the shell, which opens
  // it in the user's pictures folder.
  std::string folder;

  friend bool operator==(const FileDialogRequest&, const FileDialogRequest&) = default;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Events go to every window whose page listens to `event`.
  virtual void emit_event(std::string_view event, std::string json_payload) = 0;

  virtual Result<void, std::string> create_window(const WindowConfig& config) = 0;
  virtual bool has_window(std::string_view label) = 0;
  virtual std::vector<std::string> window_labels() = 0;
  virtual Result<void, std::string> show_window(std::string_view label) = 0;
  virtual Result<void, std::string> hide_window(std::string_view label) = 0;
  virtual Result<void, std::string> focus_window(std::string_view label) = 0;
  virtual Result<void, std::string> destroy_window(std::string_view label) = 0;
  virtual Result<void, std::string> set_window_size(std::string_view label, double width,
                                                    double height) = 0;
  virtual Result<void, std::string> set_window_rect(std::string_view label, PhysicalRect rect) = 0;
  // Makes the window cover the monitor at `monitor` (the desktop's monitor
  // rectangle) whose output is named `output` ("DP-1"; empty when unknown),
  // above all else, with the keyboard and the pointer: on X a window the
  // window manager does not manage, on a compositor with the layer-shell
  // protocol an overlay surface on that output, else fullscreen on it. Call it
  // before the window is first shown. While any cover is up, the shell shows
  // no other window: those on screen are hidden, those asked to show wait, and
  // all come back as they were when the last cover is destroyed.
  virtual Result<void, std::string> cover_monitor(std::string_view label, PhysicalRect monitor,
                                                  std::string_view output) = 0;
  virtual Result<void, std::string> center_window(std::string_view label) = 0;
  virtual Result<MonitorInfo, std::string> current_monitor(std::string_view label) = 0;
  // Every monitor, in the windowing system's order. An empty name: it has none.
  virtual Result<std::vector<MonitorInfo>, std::string> monitors() = 0;
  // None when the windowing system names no primary monitor.
  virtual Result<std::optional<MonitorInfo>, std::string> primary_monitor() = 0;
  virtual Result<void, std::string> eval_script(std::string_view label, std::string script) = 0;

  // The page side of events: the page of window `label` hears `event` from
  // now on, until it lets go of the id it got or loads another document.
  virtual Result<std::uint64_t, std::string> listen_event(std::string_view label,
                                                          std::string_view event) = 0;
  virtual Result<void, std::string> unlisten_event(std::string_view label, std::string_view event,
                                                   std::uint64_t id) = 0;
  // What a page asks of its own window. Both act once the main loop has run
  // what it holds already, a reply to that page included. close_window acts as
  // the title bar's close button: a page that listens for the close request
  // decides itself, any other window ends; end_window ends it.
  virtual void close_window(std::string_view label) = 0;
  virtual void end_window(std::string_view label) = 0;
  // Gets a hidden window's page ready before it is shown, once the user has
  // begun to ask for it (the tray icon pressed, the tray menu opened): a page
  // let go while the window was hidden is loaded again. Nothing for a window
  // on screen or one that has its page; acts once the main loop turns.
  virtual void prepare_window(std::string_view label) = 0;

  // The running program's version, as the pages show it.
  virtual std::string app_version() = 0;

  // A folder chooser, standing over the window `request.owner` names; none
  // when the user cancels. Safe to call from a worker thread: it waits for the
  // answer.
  virtual std::optional<std::string> pick_folder(const FileDialogRequest& request) = 0;
  // A save dialog that asks before replacing a file; none when the user
  // cancels or picks something that is not a local path. Safe to call from a
  // worker thread: it waits for the answer.
  virtual std::optional<std::string> pick_save_file(const FileDialogRequest& request) = 0;

  // Ends the main loop; the process exits with `code`.
  virtual void exit(int code) = 0;
  // Starts the program anew and ends this process.
  virtual void restart() = 0;
};

// Shows the window `label`, then gives it the keyboard; the step that failed,
// with its cause.
inline Result<void, std::string> show_and_focus(Shell& shell, std::string_view label) {
  if (auto shown = shell.show_window(label); !shown)
    return std::unexpected("show: " + shown.error());
  if (auto focused = shell.focus_window(label); !focused) {
    return std::unexpected("focus: " + focused.error());
  }
  return {};
}

}  // namespace tovanel
