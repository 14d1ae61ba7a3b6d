#pragma once
// A connection to a Wayland compositor of the caller's own, and the waits on
// it: every one has a deadline, since a compositor that hangs (stopped, or
// busy for good) would otherwise hold the caller with it.
#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "common/environment.hpp"
#include "common/result.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"

struct wl_display;

namespace tovanel {

// The compositor's socket: WAYLAND_DISPLAY, under XDG_RUNTIME_DIR unless it is
// a path already; none when either is missing.
std::optional<std::string> wayland_socket(const Environment& env);

// How long a round trip waits for the compositor's answer.
inline constexpr std::chrono::milliseconds kCompositorAnswerLimit{30'000};

// What one read of the compositor's events came to.
enum class WaylandRead {
  // Events came and were dispatched.
  Dispatched,
  // Nothing came within the span, or the wake descriptor was written.
  Quiet,
  // The connection failed: the compositor went or broke the protocol.
  Lost,
};

class WaylandConnection {
 public:
  // kNoDesktopConnection when there is no socket or no compositor on it.
  // Each round trip waits at most `answer_limit`.
  static Result<WaylandConnection, DesktopError> open(
      const std::optional<std::string>& socket,
      std::chrono::milliseconds answer_limit = kCompositorAnswerLimit);
  WaylandConnection(WaylandConnection&& other) noexcept;
  WaylandConnection& operator=(WaylandConnection&&) = delete;
  ~WaylandConnection();
  wl_display* display() const { return display_; }

  // Sends what is queued and dispatches what comes until the compositor has
  // answered all of it; what went wrong when it did not answer within the
  // answer limit or the connection failed.
  Result<void, std::string> roundtrip();

  // Sends what is queued, then reads and dispatches what comes within `span`
  // (at most a minute): one batch, or none once the span is over or `wake`
  // (a descriptor, or -1) is readable.
  WaylandRead read_events(std::chrono::milliseconds span, int wake = -1);

 private:
  WaylandConnection(wl_display* display, std::chrono::milliseconds answer_limit)
      : display_(display), answer_limit_(answer_limit) {}
  std::string lost() const;

  wl_display* display_ = nullptr;
  std::chrono::milliseconds answer_limit_;
};

}  // namespace tovanel
