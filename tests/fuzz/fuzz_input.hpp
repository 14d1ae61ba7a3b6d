#pragma once
// What the fuzz targets share: the input as text, and a file that holds it for
// the readers that take a path.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/temp_dir.hpp"

namespace tovanel::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A broken promise of the code under test: libFuzzer keeps the input that did it.
[[noreturn]] inline void fail(const char* what) {
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

// One folder for the whole run, removed at exit.
inline const std::filesystem::path& scratch_folder() {
  static const testing::TempDir folder;
  return folder.path();
}

}  // namespace tovanel::fuzz
