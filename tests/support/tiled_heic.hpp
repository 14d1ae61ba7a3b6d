#pragma once
// HEIC files laid out as phone cameras save them: the picture cut into tiles
// of 512 x 512, each its own HEVC image, put together by a grid item. heif-enc
// writes one image only, so it encodes the tiles one by one and the file
// around them is written here.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "imaging/decoded_image.hpp"

namespace tovanel::testing {

inline constexpr std::uint32_t kHeicTileSide = 512;

// `rgb` (8-bit RGB) as a tiled HEIC file at `quality` (0 to 100), each tile
// encoded with x265's `preset` (the slower ones take seconds a tile); the
// error names the step that failed.
Result<void, std::string> write_tiled_heic(const DecodedImage& rgb,
                                           const std::filesystem::path& path, int quality = 90,
                                           std::string_view preset = "ultrafast");

}  // namespace tovanel::testing
