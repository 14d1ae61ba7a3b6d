#pragma once
// Writing a whole buffer to a descriptor.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace tovanel {

// Writes every byte to `fd`, going on after interruptions and short writes;
// the error is the system's text.
std::expected<void, std::string> write_all(int fd, std::span<const char> bytes);

inline std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes) {
  return write_all(
      fd, std::span<const char>(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace tovanel
