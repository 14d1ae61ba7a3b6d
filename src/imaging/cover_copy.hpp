#pragma once
// A smaller copy of a JPEG picture for a square it is to cover (as a photo
// grid's tile shows it, cropped to fill): a 512-pixel thumbnail in a tile of
// 120 to 240 pixels would otherwise be decoded, and kept, at several times
// the pixels the tile shows.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "common/unique_fd.hpp"
#include "imaging/pixel_size.hpp"

namespace tovanel {

// The least size of a picture of `full` whose shorter side is `side`, the
// longer one in proportion (rounded up).
PixelSize covering_size(PixelSize full, std::uint32_t side);

// A JPEG file in memory, read from its start.
struct CoverCopy {
  UniqueFd fd;
  std::uint64_t size = 0;
};

// The JPEG file at `path` decoded reduced in the DCT, at the smallest M/8
// scale whose shorter side is still at least `side`, and encoded again as a
// JPEG of quality 90, a strip at a time. None when that is no smaller than
// the file's picture, and for every file the DCT cannot reduce as it is
// stored (no JPEG, CMYK, an EXIF orientation to apply, a damaged file): the
// file then serves as it is.
std::optional<CoverCopy> jpeg_copy_covering(const std::filesystem::path& path, std::uint32_t side);

}  // namespace tovanel
