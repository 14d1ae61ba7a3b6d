/*
 * Binds a Unix socket and lets one thread accept on it until the destructor signals an eventfd,
 * joins the thread and removes the socket file. A setup step that fails returns before the thread
 * starts, which is how listening() knows.
 */
#include "fakes/unanswering_compositor.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdint>
#include <cstring>

namespace tovanel::testing {

UnansweringCompositor::UnansweringCompositor(const std::filesystem::path& socket, Conduct conduct)
    : socket_(socket), conduct_(conduct) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket.string();
  // The terminating zero must fit too: with a 108-byte sun_path, 107 characters pass and 108 give
  // up here.
  if (path.size() >= sizeof address.sun_path) return;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  listener_ = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  stop_ = UniqueFd(::eventfd(0, EFD_CLOEXEC));
  if (!listener_ || !stop_) return;
  if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_.get(), 8) != 0) {
    return;
  }
  // Started last, because the thread uses both descriptors at once.
  thread_ = std::thread([this] { take_connections(); });
}

UnansweringCompositor::~UnansweringCompositor() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    (void)::write(stop_.get(), &one, sizeof one);
    thread_.join();
  }
  std::error_code ignored;
  std::filesystem::remove(socket_, ignored);
}

void UnansweringCompositor::take_connections() {
  for (;;) {
    pollfd fds[] = {{listener_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    // The stop event is looked at before any accept, so connections still queued at shutdown are
    // not taken.
    if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) return;
    UniqueFd taken(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    // Keeping the descriptor is what leaves the peer waiting; otherwise it closes at the end of
    // this round and the peer sees a hang-up.
    if (taken && conduct_ == Conduct::Silent) taken_.push_back(std::move(taken));
  }
}

}  // namespace tovanel::testing
