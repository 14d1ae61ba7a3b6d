/*
 * Reads at explicit offsets with pread, repeating short reads until the buffer is full or the file
 * ends.
 */
#include "imaging/file_window.hpp"

#include <unistd.h>

#include <cerrno>

namespace tovanel {

Result<std::size_t, int> FileWindow::read_some(std::uint64_t offset,
                                               std::span<std::byte> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n =
        ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool FileWindow::read(std::uint64_t offset, std::span<std::byte> out) const {
  // Subtracting only after the offset check keeps the unsigned arithmetic from wrapping, as offset
  // plus length could.
  if (offset > size_ || out.size() > size_ - offset) return false;
  const auto got = read_some(offset, out);
  // The file may have shrunk since its size was taken.
  return got && *got == out.size();
}

}  // namespace tovanel
