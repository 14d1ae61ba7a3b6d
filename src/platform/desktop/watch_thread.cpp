/*
 * A single thread sleeps in poll on the source's descriptor and an eventfd, and ends when a
 * callback returns false, the source fails with nothing left to read, or the destructor writes the
 * eventfd and joins.
 */
#include "platform/desktop/watch_thread.hpp"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>

#include "common/thread_name.hpp"

namespace tovanel {

WatchThread::WatchThread(Source source) : stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!stop_) return;
  thread_ = std::thread([this, source = std::move(source)]() mutable { run(std::move(source)); });
}

WatchThread::~WatchThread() {
  if (!thread_.joinable()) return;
  const std::uint64_t one = 1;
  // An eventfd write of 8 bytes cannot be short; the thread reads nothing.
  while (::write(stop_.get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
  thread_.join();
}

void WatchThread::run(Source source) {
  name_this_thread("monitor-watch");
  while (true) {
    if (source.before_wait && !source.before_wait()) return;
    pollfd waits[2] = {{source.fd, POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    const int ready = ::poll(waits, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (waits[1].revents != 0) return;
    // A hang-up reported together with POLLIN still leaves data, which `readable` gets first.
    // Without POLLIN the thread must end, since poll would keep returning at once.
    if ((waits[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 &&
        (waits[0].revents & POLLIN) == 0) {
      return;
    }
    if ((waits[0].revents & POLLIN) != 0 && !source.readable()) return;
  }
}

}  // namespace tovanel
