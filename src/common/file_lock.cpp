/*
 * Takes a flock on a freshly opened descriptor and hands that descriptor to the FileLock once the
 * lock is held. The content is written through the same descriptor.
 */
#include "common/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tovanel {

Result<FileLock, std::string> FileLock::acquire(const std::filesystem::path& path) {
  // O_NOFOLLOW makes a symbolic link at the path an error; O_CLOEXEC keeps a program started by
  // exec from inheriting the descriptor and with it the lock.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return std::unexpected(path.string() + ": " + std::strerror(errno));
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return std::unexpected(path.string() + ": " + std::strerror(errno));
  }
  return FileLock(std::move(fd));
}

Result<std::optional<FileLock>, std::string> FileLock::try_acquire(
    const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return std::unexpected(path.string() + ": " + std::strerror(errno));
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    // A lock held elsewhere is a successful call with an empty optional, not an error.
    if (errno == EWOULDBLOCK) return std::optional<FileLock>();
    if (errno != EINTR) return std::unexpected(path.string() + ": " + std::strerror(errno));
  }
  return std::optional<FileLock>(FileLock(std::move(fd)));
}

Result<void, std::string> FileLock::replace_content(std::string_view content) {
  // Truncating first keeps a shorter text from leaving the old tail; a later failure leaves the
  // file empty or partly written.
  if (::ftruncate(fd_.get(), 0) != 0) return std::unexpected(std::string(std::strerror(errno)));
  std::size_t written = 0;
  while (written < content.size()) {
    const auto n = ::pwrite(fd_.get(), content.data() + written, content.size() - written,
                            static_cast<off_t>(written));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    written += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace tovanel
