/*
 * Works out where the hand-over socket lives and sends one message to it. The listener builds its
 * address with the same function, so both ends accept the same paths. Returning closes the socket,
 * which is how the reader learns that a message without a newline has ended.
 */
#include "app/instance_client.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "common/unique_fd.hpp"
#include "storage/data_dirs.hpp"

namespace tovanel {

namespace fs = std::filesystem;

fs::path instance_socket_path(const Environment& env) {
  // A variable that is set but empty counts as unset.
  if (auto runtime = env.get("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
    return fs::path(*runtime) / kAppIdentifier / "instance.sock";
  }
  return application_folder(env) / "run" / "instance.sock";
}

Result<sockaddr_un, std::string> instance_socket_address(const fs::path& socket_path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket_path.string();
  // The terminating zero must fit too: with Linux's 108-byte sun_path, 107 characters pass and 108
  // are refused.
  if (path.size() >= sizeof(address.sun_path)) return std::unexpected("socket path too long");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

Result<void, std::string> send_instance_message(const fs::path& socket_path,
                                                std::string_view message,
                                                std::chrono::milliseconds write_limit) {
  const auto address = TRY(instance_socket_address(socket_path));
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(std::strerror(errno));
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    return std::unexpected(std::strerror(errno));
  }
  timeval limit{};
  // Split because tv_usec must stay below one million: 1500 ms becomes 1 s and 500000 µs. A limit
  // of zero would mean no timeout at all.
  limit.tv_sec = static_cast<time_t>(write_limit.count() / 1000);
  limit.tv_usec = static_cast<suseconds_t>((write_limit.count() % 1000) * 1000);
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  std::size_t sent = 0;
  while (sent < message.size()) {
    // MSG_NOSIGNAL makes a reader that has gone an EPIPE error instead of a SIGPIPE ending the
    // process. One call may take only part of the message, so the loop resumes at `sent`.
    const auto n = ::send(fd.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::strerror(errno));
    }
    sent += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace tovanel
