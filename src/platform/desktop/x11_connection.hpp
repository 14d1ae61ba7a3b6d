#pragma once
// A connection to an X display of one call's own, for the desktop backends
// that talk to X directly. Only their sources include this header: Xlib's
// names (None, Bool, Status, ...) stay out of the rest of the program.
#include <X11/Xlib.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"

namespace tovanel {

class XConnection {
 public:
  // Fails with kNoDesktopConnection when there is no display name or no server.
  static Result<XConnection, DesktopError> open(const std::optional<std::string>& name);

  XConnection(XConnection&& other) noexcept;
  XConnection& operator=(XConnection&&) = delete;
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  ~XConnection();

  // None once closed.
  Display* display() const { return display_; }
  // Ends the connection now, as the destructor would.
  void close();
  Window root() const;

  struct Errors {
    int count = 0;
    unsigned char last_code = 0;  // BadDrawable, BadValue, ...
  };
  // X errors on this connection since the last call. They are counted here and
  // never reach the process's error handler, which by default ends the
  // program, and which GTK owns in the shell.
  Errors take_errors();

  // Whether the server ended the connection (it went away, or another client
  // ended this one with XKillClient). Xlib's calls on it then fail quietly:
  // unlike Xlib's default, a lost connection never ends the program.
  bool lost() const;

  struct Hooks {
    Errors errors;
    bool lost = false;
  };

 private:
  XConnection(Display* display, std::unique_ptr<Hooks> hooks)
      : display_(display), hooks_(std::move(hooks)) {}

  Display* display_ = nullptr;
  std::unique_ptr<Hooks> hooks_;  // where the connection's error hooks write
};

// The screen's active monitors from XRandR, in its order, each named
// "xrandr:" + the monitor's name; monitors with a blank name or no area are
// left out. kMonitorCountFailed when XRandR gives no list.
Result<std::vector<NativeMonitor>, DesktopError> list_xrandr_monitors(XConnection& x);

// The pixmap id in a root window property such as _XROOTPMAP_ID; none when
// unset or not a single 32-bit value.
std::optional<Pixmap> read_pixmap_property(XConnection& x, const char* name);

}  // namespace tovanel
