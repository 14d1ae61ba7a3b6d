/*
 * Finds the compositor's socket, connects to it and runs the connection's event loop one bounded
 * step at a time. A round trip queues a sync request and then calls the read step until the
 * callback sets a flag or the deadline passes. The read step sends, polls, reads and dispatches,
 * so listeners run on the calling thread, inside these calls. The connection has one owner, and a
 * moved-from object holds null.
 */
#include "platform/desktop/wayland_connection.hpp"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace tovanel {

namespace {

using Clock = std::chrono::steady_clock;

// "30 s", or "250 ms" for a limit below a second.
std::string limit_text(std::chrono::milliseconds limit) {
  // Whole seconds are given in seconds, all else in milliseconds: 30000 gives "30 s", 1500 gives
  // "1500 ms".
  if (limit < std::chrono::seconds(1) || limit % std::chrono::seconds(1) != limit.zero()) {
    return std::to_string(limit.count()) + " ms";
  }
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s";
}

const wl_callback_listener kSyncAnswered = {
    .done = [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; },
};

}  // namespace

std::optional<std::string> wayland_socket(const Environment& env) {
  const auto name = env.get("WAYLAND_DISPLAY");
  if (!name || name->empty()) return std::nullopt;
  if (name->front() == '/') return name;
  const auto runtime = env.get("XDG_RUNTIME_DIR");
  if (!runtime || runtime->empty()) return std::nullopt;
  return *runtime + "/" + *name;
}

Result<WaylandConnection, DesktopError> WaylandConnection::open(
    const std::optional<std::string>& socket, std::chrono::milliseconds answer_limit) {
  const auto unavailable = [](std::string cause) {
    return std::unexpected(DesktopError{std::string(kNoDesktopConnection), std::move(cause)});
  };
  if (!socket) return unavailable("no Wayland display is set");
  wl_display* display = wl_display_connect(socket->c_str());
  if (display == nullptr) return unavailable("cannot connect to the Wayland display " + *socket);
  return WaylandConnection(display, answer_limit);
}

WaylandConnection::WaylandConnection(WaylandConnection&& other) noexcept
    : display_(std::exchange(other.display_, nullptr)), answer_limit_(other.answer_limit_) {}

WaylandConnection::~WaylandConnection() {
  if (display_ != nullptr) wl_display_disconnect(display_);
}

std::string WaylandConnection::lost() const {
  const int error = wl_display_get_error(display_);
  return "the connection to the Wayland compositor failed" +
         (error != 0 ? ": " + std::string(std::strerror(error)) : std::string());
}

Result<void, std::string> WaylandConnection::roundtrip() {
  bool answered = false;
  wl_callback* sync = wl_display_sync(display_);
  if (sync == nullptr) return std::unexpected(lost());
  wl_callback_add_listener(sync, &kSyncAnswered, &answered);
  const auto until = Clock::now() + answer_limit_;
  Result<void, std::string> outcome;
  while (!answered) {
    // Rounded up, so that 0.4 ms left still waits 1 ms instead of counting as the deadline passed.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) {
      outcome = std::unexpected("the Wayland compositor did not answer within " +
                                limit_text(answer_limit_));
      break;
    }
    if (read_events(left) == WaylandRead::Lost) {
      outcome = std::unexpected(lost());
      break;
    }
  }
  // An answer that comes later finds no listener.
  wl_callback_destroy(sync);
  return outcome;
}

WaylandRead WaylandConnection::read_events(std::chrono::milliseconds span, int wake) {
  // Preparing fails while events are still queued, so these are dispatched first. Once it
  // succeeds, each path must either read or cancel, or other readers of this display would wait
  // forever.
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) return WaylandRead::Lost;
  }
  // A full buffer goes out as the socket takes it.
  bool sending = false;
  if (wl_display_flush(display_) < 0) {
    if (errno != EAGAIN) {
      wl_display_cancel_read(display_);
      return WaylandRead::Lost;
    }
    sending = true;
  }
  pollfd fds[] = {
      {wl_display_get_fd(display_), static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0},
      {wake, POLLIN, 0}};
  // The clamp cuts a span of 90000 ms to 60000; `roundtrip` copes because it works out the time
  // left anew on each pass.
  const int ready = ::poll(fds, wake >= 0 ? 2 : 1,
                           static_cast<int>(std::clamp<std::int64_t>(span.count(), 0, 60'000)));
  // Saved before the cancel below, which may change errno.
  const int error = errno;
  // Room to write or a written `wake` also lands here, as Quiet; the next call flushes the rest.
  if (ready < 0 || (fds[0].revents & POLLIN) == 0) {
    wl_display_cancel_read(display_);
    if (ready < 0) return error == EINTR ? WaylandRead::Quiet : WaylandRead::Lost;
    // A socket that hung up is a compositor gone.
    return (fds[0].revents & (POLLERR | POLLHUP)) != 0 ? WaylandRead::Lost : WaylandRead::Quiet;
  }
  if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0) {
    return WaylandRead::Lost;
  }
  return WaylandRead::Dispatched;
}

}  // namespace tovanel
