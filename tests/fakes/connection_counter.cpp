/*
 * Listens on a loopback port over IPv4 and, where possible, on the same port over IPv6, and counts
 * connections by accepting and closing them. A background thread sleeps in `poll` until a
 * connection or the destructor's stop byte arrives. `count()` drains the same sockets from the
 * caller's thread, and both add to one atomic total.
 */
#include "fakes/connection_counter.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <stdexcept>

namespace tovanel::testing {

namespace {

// Port 0 lets the system choose one. Any failure to create, bind or listen gives an empty
// descriptor, and the caller decides whether that is fatal.
UniqueFd listening(int family, int port) {
  UniqueFd fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return fd;
  const int on = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  int bound = -1;
  if (family == AF_INET) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } else {
    ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(static_cast<std::uint16_t>(port));
    address.sin6_addr = in6addr_loopback;
    bound = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
  if (bound != 0 || ::listen(fd.get(), 128) != 0) fd.reset();
  return fd;
}

// Reads the address as IPv4, so pass only an IPv4 socket; 0 means failure.
int port_of(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

}  // namespace

ConnectionCounter::ConnectionCounter() {
  v4_ = listening(AF_INET, 0);
  if (!v4_) throw std::runtime_error("the connection counter cannot listen on 127.0.0.1");
  port_ = port_of(v4_.get());
  v6_ = listening(AF_INET6, port_);  // none on a machine without ::1
  int pipe_fds[2] = {-1, -1};
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  stop_read_.reset(pipe_fds[0]);
  stop_write_.reset(pipe_fds[1]);
  thread_ = std::thread([this] {
    for (;;) {
      // `poll` skips a negative descriptor, so -1 stands in for a missing IPv6 socket.
      pollfd watched[] = {
          {stop_read_.get(), POLLIN, 0}, {v4_.get(), POLLIN, 0}, {v6_ ? v6_.get() : -1, POLLIN, 0}};
      if (::poll(watched, 3, -1) < 0) continue;
      if (watched[0].revents != 0) return;
      accepted_ += accept_waiting();
    }
  });
}

ConnectionCounter::~ConnectionCounter() {
  // The thread polls without a timeout, so this byte must come before the join.
  const char stop = 's';
  (void)!::write(stop_write_.get(), &stop, 1);
  thread_.join();
}

int ConnectionCounter::accept_waiting() {
  int taken = 0;
  for (const UniqueFd* fd : {&v4_, &v6_}) {
    if (!*fd) continue;
    while (true) {
      const int connection = ::accept4(fd->get(), nullptr, nullptr, SOCK_CLOEXEC);
      // With non-blocking sockets, an empty queue ends the loop instead of stalling it.
      if (connection < 0) break;
      ::close(connection);
      ++taken;
    }
  }
  return taken;
}

int ConnectionCounter::count() {
  // The listening sockets are non-blocking: what the thread has not taken yet
  // is taken here, and either way counted once.
  return accepted_ += accept_waiting();
}

}  // namespace tovanel::testing
