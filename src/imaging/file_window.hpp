#pragma once
// Bytes read by their offset in an open file, for the passes over a file's
// structure that run before its decoder: no read moves the descriptor's
// position or depends on it.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "common/result.hpp"

namespace tovanel {

class FileWindow {
 public:
  FileWindow(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

  std::uint64_t size() const { return size_; }

  // Up to `out.size()` bytes from `offset`, fewer only at the end of the
  // file; the error is the errno of a failed read.
  Result<std::size_t, int> read_some(std::uint64_t offset, std::span<std::byte> out) const;

  // Exactly `out.size()` bytes from `offset`; false when the file ends first
  // or cannot be read.
  bool read(std::uint64_t offset, std::span<std::byte> out) const;

 private:
  int fd_;
  std::uint64_t size_;
};

}  // namespace tovanel
