/*
 * Asks the X server's screen saver extension for the time since the last input, and gives sources
 * that cannot hear changes a plain interruptible sleep. The connection opens at the first idle
 * call and is then reused.
 */
#include "platform/idle_time.hpp"

#include <X11/extensions/scrnsaver.h>

#include <condition_variable>
#include <mutex>
#include <utility>

#include "platform/desktop/x11_connection.hpp"

namespace tovanel {
namespace {

class X11IdleTime final : public IdleTime {
 public:
  explicit X11IdleTime(std::optional<std::string> display_name)
      : display_name_(std::move(display_name)) {}

  std::optional<std::chrono::milliseconds> idle() override {
    // A failed open is not remembered, so the next call tries again.
    if (!connection_) {
      auto opened = XConnection::open(display_name_);
      if (!opened) return std::nullopt;
      connection_.emplace(std::move(*opened));
    }
    Display* display = connection_->display();
    int event_base = 0;
    int error_base = 0;
    // The extension must be asked for before the query below can be relied on.
    if (!XScreenSaverQueryExtension(display, &event_base, &error_base)) return std::nullopt;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (info == nullptr) return std::nullopt;
    std::optional<std::chrono::milliseconds> idle;
    if (XScreenSaverQueryInfo(display, connection_->root(), info) != 0) {
      idle = std::chrono::milliseconds(info->idle);
    }
    XFree(info);
    (void)connection_->take_errors();
    return idle;
  }

 private:
  std::optional<std::string> display_name_;
  std::optional<XConnection> connection_;
};

}  // namespace

// Nothing can notify the local condition variable and the predicate stays false, so the wait ends
// when span has passed or stop is requested. The any variant is needed for its stop_token
// overload.
bool IdleTime::wait(std::chrono::milliseconds span, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  (void)woken.wait_for(lock, stop, span, [] { return false; });
  return false;
}

std::unique_ptr<IdleTime> make_x11_idle_time(std::optional<std::string> display_name) {
  return std::make_unique<X11IdleTime>(std::move(display_name));
}

}  // namespace tovanel
