#pragma once
// A file read through an 8 KiB buffer, for walking containers piece by piece.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

namespace tovanel {

class BufferedFile {
 public:
  static constexpr size_t kBufferSize = 8192;

  static std::optional<BufferedFile> open(const std::filesystem::path& path);

  // Reads exactly `out.size()` bytes; false at the end of the file or on an error.
  bool read_exact(std::span<std::uint8_t> out);
  bool seek(std::uint64_t offset);
  bool skip(std::uint64_t count);
  std::uint64_t size() const { return size_; }
  std::uint64_t position() const;

 private:
  struct Close {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  BufferedFile(std::FILE* file, std::uint64_t size) : file_(file), size_(size) {}
  std::unique_ptr<std::FILE, Close> file_;
  std::uint64_t size_ = 0;
};

}  // namespace tovanel
