#pragma once
// HEIC and HEIF through libheif.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/result.hpp"
#include "imaging/decoded_image.hpp"

namespace tovanel {

// Decodes the primary image to 8-bit RGBA (rows of width * 4 bytes, no padding).
// Each call takes and releases its own libheif state, so threads may call it at once.
// The tiles of a tiled picture (as phones save them) decode on up to
// `threads` threads, 1 meaning the calling thread alone; 0 leaves it to
// libheif, which starts threads of its own for them.
Result<DecodedImage, DecodeError> decode_heic(const std::filesystem::path& path,
                                              unsigned threads = 0);

// The TIFF-structured EXIF data of the primary image (from its byte-order mark
// on), or none when the file has no readable Exif item.
std::optional<std::vector<std::uint8_t>> read_heif_exif(const std::filesystem::path& path);

}  // namespace tovanel
