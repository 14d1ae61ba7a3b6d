/*
 * Creates a temporary file and either renames it onto a target or unlinks it. A non-empty path_
 * means the file is still to be cleaned up, so commit() and a move empty it. Content is written
 * through fd() before commit(), which closes the descriptor.
 */
#include "common/pending_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "common/joined_text.hpp"
#include "common/utf8_text.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

std::string failure(const fs::path& path, int error) {
  return utf8_lossy(path.native()) + ": " + std::strerror(error);
}

}  // namespace

Result<PendingFile, std::string> PendingFile::create(const fs::path& folder,
                                                     std::string_view final_name, mode_t mode) {
  std::random_device random;
  // A name taken by another writer is tried again with a new number.
  for (int attempt = 0;; ++attempt) {
    fs::path path = folder / joined_text({".", final_name, ".", std::to_string(random()), ".tmp"});
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd) return PendingFile(std::move(fd), std::move(path));
    // Attempts run from 0 to 15, so at most 16 names are tried; an error other than EEXIST ends
    // the loop at once.
    if (errno != EEXIST || attempt == 15) return std::unexpected(failure(path, errno));
  }
}

PendingFile::~PendingFile() {
  if (path_.empty()) return;
  fd_.reset();
  ::unlink(path_.c_str());
}

Result<void, std::string> PendingFile::commit(const fs::path& target) {
  const fs::path temporary = std::exchange(path_, fs::path());
  if (::close(fd_.release()) != 0 || ::rename(temporary.c_str(), target.c_str()) != 0) {
    // Saved first, because unlink() may change errno.
    const int error = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(failure(target, error));
  }
  return {};
}

}  // namespace tovanel
