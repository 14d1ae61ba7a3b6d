/*
 * Listens for RandR events on an X connection of its own and calls back when the monitor layout
 * may have changed. watch_randr_changes() opens the connection, selects the events and checks for
 * errors while it is still the sole user; the connection then moves into the watch, whose thread
 * drains it until it is lost or the watch is destroyed.
 */
#include "platform/desktop/randr_change_watch.hpp"

#include <X11/extensions/Xrandr.h>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "platform/desktop/watch_thread.hpp"
#include "platform/desktop/x11_connection.hpp"

namespace tovanel {

namespace {

class RandrChangeWatch final : public MonitorChangeWatch {
 public:
  RandrChangeWatch(XConnection x, int event_base, MonitorsChanged changed)
      : x_(std::move(x)),
        event_base_(event_base),
        changed_(std::move(changed)),
        thread_(WatchThread::Source{ConnectionNumber(x_.display()), [this] { return !x_.lost(); },
                                    [this] { return drain(); }}) {}
  // The thread goes first: it is the one user of the connection.
  ~RandrChangeWatch() override = default;

  bool running() const { return thread_.running(); }

 private:
  // Empties the whole queue before calling back, so a burst of events from one layout change gives
  // one call. Returning false tells the thread that the connection is gone.
  bool drain() {
    Display* d = x_.display();
    bool notice = false;
    while (!x_.lost() && XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      // The server assigns an extension's event numbers at run time, so they are compared relative
      // to event_base_.
      notice |=
          event.type == event_base_ + RRScreenChangeNotify || event.type == event_base_ + RRNotify;
    }
    if (notice) changed_();
    return !x_.lost();
  }

  XConnection x_;
  int event_base_;
  MonitorsChanged changed_;
  WatchThread thread_;  // last: it uses everything above
};

}  // namespace

Result<std::unique_ptr<MonitorChangeWatch>, DesktopError> watch_randr_changes(
    const std::optional<std::string>& display, MonitorsChanged changed) {
  auto x = TRY(XConnection::open(display));
  int event_base = 0;
  int error_base = 0;
  if (!XRRQueryExtension(x.display(), &event_base, &error_base)) {
    return std::unexpected(
        DesktopError{std::string(kMonitorWatchFailed), "the X server has no XRandR"});
  }
  XRRSelectInput(x.display(), x.root(),
                 RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  // Xlib buffers requests and errors arrive later; the round trip makes a refusal of the selection
  // visible to the check that follows.
  XSync(x.display(), False);
  if (x.take_errors().count > 0 || x.lost()) {
    return std::unexpected(DesktopError{std::string(kMonitorWatchFailed),
                                        "the X server refused XRandR's notifications"});
  }
  auto watch = std::make_unique<RandrChangeWatch>(std::move(x), event_base, std::move(changed));
  // A watch without its thread would never call back, so it is dropped and reported as an error.
  if (!watch->running()) {
    return std::unexpected(
        DesktopError{std::string(kMonitorWatchFailed), "no thread for XRandR's notifications"});
  }
  return watch;
}

}  // namespace tovanel
