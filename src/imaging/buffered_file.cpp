/*
 * Wraps a C stream of a regular file and checks every move against the size taken when it was
 * opened. Reads advance the stream's own position, which skips then start from.
 */
#include "imaging/buffered_file.hpp"

#include <sys/stat.h>

namespace tovanel {

std::optional<BufferedFile> BufferedFile::open(const std::filesystem::path& path) {
  std::FILE* raw = std::fopen(path.c_str(), "rbe");
  if (raw == nullptr) return std::nullopt;
  // Takes ownership at once, so the early returns below close the stream.
  BufferedFile file(raw, 0);
  struct stat st {};
  if (::fstat(::fileno(raw), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  file.size_ = static_cast<std::uint64_t>(st.st_size);
  // The buffer has to be set before the first read from the stream.
  if (std::setvbuf(raw, nullptr, _IOFBF, kBufferSize) != 0) return std::nullopt;
  return file;
}

bool BufferedFile::read_exact(std::span<std::uint8_t> out) {
  return std::fread(out.data(), 1, out.size(), file_.get()) == out.size();
}

bool BufferedFile::seek(std::uint64_t offset) {
  // An offset equal to the size is allowed; the next non-empty read then fails.
  if (offset > size_) return false;
  return ::fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool BufferedFile::skip(std::uint64_t count) {
  const std::uint64_t here = position();
  // Compares with what remains, so a huge count cannot wrap the sum: at 90 of 100 bytes, 10 passes
  // and 11 fails.
  if (count > size_ - std::min(here, size_)) return false;
  return seek(here + count);
}

std::uint64_t BufferedFile::position() const {
  const off_t at = ::ftello(file_.get());
  return at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

}  // namespace tovanel
