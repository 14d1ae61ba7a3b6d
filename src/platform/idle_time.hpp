#pragma once
// How long the user has not touched keyboard or mouse, as the session counts
// it: the X server on an X session; on a Wayland session the compositor
// (GNOME's idle monitor, or the idle notifications KWin and the wlroots
// compositors offer). Under XWayland the X server sees only input to X
// windows, so it is never asked there.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "common/environment.hpp"
#include "platform/desktop/wayland_connection.hpp"

namespace tovanel {

class IdleTime {
 public:
  virtual ~IdleTime() = default;
  // None when the source cannot tell (no server, no extension).
  virtual std::optional<std::chrono::milliseconds> idle() = 0;
  // Waits `span`, less when `stop` is requested or the source hears by itself
  // that the seat went idle or came back (then true). A source that is only
  // asked hears nothing: it sleeps.
  virtual bool wait(std::chrono::milliseconds span, std::stop_token stop);
};

// The X server's screen saver extension on a display named like $DISPLAY. The
// connection is opened at the first query and kept: a server without other
// clients may reset itself, idle time included, when its last one leaves.
std::unique_ptr<IdleTime> make_x11_idle_time(std::optional<std::string> display_name);

// GNOME's compositor over the session bus (org.gnome.Mutter.IdleMonitor);
// `bus_address` none: this session's bus.
std::unique_ptr<IdleTime> make_mutter_idle_time(std::optional<std::string> bus_address);

// How long after the last input a Wayland compositor reports the seat idle.
// Idle times below it read as 0; above it they are counted from the report's
// arrival, so they read no longer than the truth: the screensaver may start up
// to this much late, never early.
inline constexpr std::chrono::milliseconds kWaylandIdleNotice{5000};

// The idle notifications of the Wayland compositor on `socket`
// (ext-idle-notify-v1, else KDE's older idle protocol), read on a thread of
// the source's own as they come, each idle period counted from `now` at its
// notice; none when the compositor offers neither or cannot be reached. A
// compositor that goes, or that does not answer a reading within
// `answer_limit`, leaves a source of none.
std::unique_ptr<IdleTime> make_wayland_idle_time(
    const std::optional<std::string>& socket,
    std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now,
    std::chrono::milliseconds notice = kWaylandIdleNotice,
    std::chrono::milliseconds answer_limit = kCompositorAnswerLimit);

// The source for this session: the first of its candidates that answers.
// None, after one line to `log` that says so, when no source answers: the
// idle watch then stays off rather than act on a wrong idle time.
std::unique_ptr<IdleTime> make_session_idle_time(const Environment& env,
                                                 const std::function<void(std::string_view)>& log);

}  // namespace tovanel
