/*
 * Repeats write(2) on the unsent tail of the span until nothing remains.
 */
#include "common/write_all.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tovanel {

Result<void, std::string> write_all(int fd, std::span<const char> bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0) {
      // Interrupted before any byte went out, so the span is unchanged and the same write is
      // repeated.
      if (errno == EINTR) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(wrote));
  }
  return {};
}

}  // namespace tovanel
