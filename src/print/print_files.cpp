/*
 * Blends an RGBA page onto white to give packed RGB bytes, and creates temporary files under names
 * no other file holds. The file writer takes its folder, name numbers and content from its caller,
 * so it combines with temporary_folder and system_random_number without depending on them. Errors
 * come back as the file's path followed by the system's message.
 */
#include "print/print_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "common/failure_of.hpp"
#include "common/unique_fd.hpp"
#include "common/utf8_text.hpp"

namespace tovanel {

namespace fs = std::filesystem;

DecodedImage flatten_on_white(const PrintPage& page) {
  DecodedImage out;
  out.width = page.width;
  out.height = page.height;
  out.layout = PixelLayout::Rgb8;
  // One factor is widened first, so the product is not computed in 32 bits.
  const std::size_t count = std::size_t{page.width} * page.height;
  out.pixels.resize(count * 3);
  const std::uint8_t* in = page.pixels.data();
  auto* rgb = reinterpret_cast<std::uint8_t*>(out.pixels.data());
  for (std::size_t i = 0; i < count; ++i, in += 4, rgb += 3) {
    const unsigned alpha = in[3];
    // Black at alpha 128 gives (0 + 255 x 127 + 127) / 255 = 127; the added 127 turns the
    // truncating division into rounding.
    for (int c = 0; c < 3; ++c) {
      // (c a + 255 (255 - a)) / 255, rounded to nearest.
      rgb[c] = static_cast<std::uint8_t>((in[c] * alpha + 255u * (255u - alpha) + 127u) / 255u);
    }
  }
  return out;
}

fs::path temporary_folder(const Environment& env) {
  if (auto folder = env.get("TMPDIR"); folder && !folder->empty()) return fs::path(*folder);
  return fs::path("/tmp");
}

RandomNumber system_random_number() {
  return [] {
    std::random_device device;
    return static_cast<std::uint32_t>(device());
  };
}

Result<fs::path, std::string> write_new_temporary_file(const fs::path& folder,
                                                       std::string_view prefix,
                                                       std::string_view suffix,
                                                       const RandomNumber& random,
                                                       const OutputWriter& write) {
  UniqueFd fd;
  fs::path path;
  // Another program's file under the drawn name is never opened.
  for (int attempt = 0;; ++attempt) {
    path = folder / (std::string(prefix) + std::to_string(random()) + std::string(suffix));
    fd.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd) break;
    // Only a taken name is worth another draw; other errors end at once, and so does the 64th
    // taken name.
    if (errno != EEXIST || attempt == 63) {
      return std::unexpected(utf8_lossy(path.native()) + ": " + std::strerror(errno));
    }
  }
  auto written = write(fd.get());
  // Some write errors surface only at close, so its result counts as part of the write. The
  // descriptor is released first so that UniqueFd does not close it a second time.
  if (written && ::close(fd.release()) != 0) {
    written = std::unexpected(utf8_lossy(path.native()) + ": " + std::strerror(errno));
  }
  if (!written) {
    fd.reset();
    ::unlink(path.c_str());
    return failure_of(written);
  }
  return path;
}

}  // namespace tovanel
