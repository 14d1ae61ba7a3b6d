#pragma once
// Writing a whole buffer to a descriptor.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "common/result.hpp"

namespace tovanel {

// Writes every byte to `fd`, going on after interruptions and short writes;
// the error is the system's text.
Result<void, std::string> write_all(int fd, std::span<const char> bytes);

inline Result<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes) {
  return write_all(
      fd, std::span<const char>(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace tovanel
