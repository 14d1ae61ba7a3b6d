#pragma once
// An exclusive advisory lock (flock) on a lock file, held for the object's life.
// Each lock opens its own descriptor, so it excludes other threads of this
// process as well as other processes.
#include <expected>
#include <filesystem>
#include <string>

#include "common/unique_fd.hpp"

namespace tovanel {

class FileLock {
 public:
  // Creates the file (mode 0600) when missing and waits for the lock.
  static std::expected<FileLock, std::string> acquire(const std::filesystem::path& path);

 private:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;  // closing the descriptor releases the lock
};

}  // namespace tovanel
