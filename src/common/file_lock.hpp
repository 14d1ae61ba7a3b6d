#pragma once
// An exclusive advisory lock (flock) on a lock file, held for the object's life.
// Each lock opens its own descriptor, so it excludes other threads of this
// process as well as other processes.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/unique_fd.hpp"

namespace tovanel {

class FileLock {
 public:
  // Creates the file (mode 0600) when missing and waits for the lock.
  static Result<FileLock, std::string> acquire(const std::filesystem::path& path);
  // As acquire, without waiting: none while another descriptor holds the lock.
  static Result<std::optional<FileLock>, std::string> try_acquire(
      const std::filesystem::path& path);

  // Replaces the locked file's content; the error is the system's reason.
  Result<void, std::string> replace_content(std::string_view content);

 private:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;  // closing the descriptor releases the lock
};

}  // namespace tovanel
