#pragma once
// A file written under a temporary name beside its final one and put in place
// by a rename once complete, so readers never find it half written.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.hpp"
#include "common/unique_fd.hpp"

namespace tovanel {

class PendingFile {
 public:
  // Creates, exclusively, a new file named "." + `final_name` + "." + a random
  // number + ".tmp" in `folder`, with `mode` less the umask.
  static Result<PendingFile, std::string> create(const std::filesystem::path& folder,
                                                 std::string_view final_name, mode_t mode = 0644);

  PendingFile(PendingFile&& other) noexcept
      : fd_(std::move(other.fd_)), path_(std::exchange(other.path_, {})) {}
  PendingFile& operator=(PendingFile&&) = delete;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  // A file never committed is removed.
  ~PendingFile();

  int fd() const { return fd_.get(); }
  const std::filesystem::path& path() const { return path_; }

  // Closes the file and renames it to `target`, replacing what is there. The
  // temporary file is gone afterwards, whether or not this succeeded.
  Result<void, std::string> commit(const std::filesystem::path& target);

 private:
  PendingFile(UniqueFd fd, std::filesystem::path path)
      : fd_(std::move(fd)), path_(std::move(path)) {}

  UniqueFd fd_;
  std::filesystem::path path_;  // empty once committed or moved from
};

}  // namespace tovanel
