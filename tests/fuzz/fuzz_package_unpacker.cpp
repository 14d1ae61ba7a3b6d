// The package unpacker over any archive: nothing lands outside the folder it
// unpacks into, and the limits hold for what it wrote.
#include <system_error>

#include "fuzz_input.hpp"
#include "update/package_install.hpp"

namespace {

// The files' sizes together, and how many files there are.
std::uint64_t bytes_under(const std::filesystem::path& folder, std::size_t& entries) {
  std::uint64_t bytes = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      ++entries;
      bytes += entry.file_size();
    }
    if (entry.is_symlink()) tovanel::fuzz::fail("unpacked a link");
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovanel;
  const auto& scratch = fuzz::scratch_folder();
  const auto archive = scratch / "package.tar";
  const auto into = scratch / "into";
  testing::write_file(archive, std::string(fuzz::as_text(data, size)));
  std::filesystem::create_directory(into);
  // Small limits, so that a short input can reach them.
  const UnpackLimits limits{.max_bytes = 1 << 20, .max_entries = 64};
  const auto unpacked = unpack_package(archive, into, limits);
  std::size_t entries = 0;
  const std::uint64_t bytes = bytes_under(into, entries);
  if (unpacked && (bytes > limits.max_bytes || entries > limits.max_entries)) {
    fuzz::fail("unpacked past the limits");
  }
  for (const auto& entry : std::filesystem::directory_iterator(scratch)) {
    const auto name = entry.path().filename();
    if (name != "package.tar" && name != "into") fuzz::fail("wrote beside the folder");
  }
  std::error_code ignored;
  std::filesystem::remove_all(into, ignored);
  return 0;
}
