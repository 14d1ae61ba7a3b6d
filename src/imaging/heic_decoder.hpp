#pragma once
// HEIC and HEIF through libheif.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/result.hpp"
#include "imaging/decoded_image.hpp"
#include "imaging/pixel_size.hpp"

namespace tovanel {

// Decodes the primary image to 8-bit RGBA (rows of width * 4 bytes, no padding).
// Each call takes and releases its own libheif state, so threads may call it at once.
// The tiles of a tiled picture (as phones save them) decode on up to
// `threads` threads, 1 meaning the calling thread alone; 0 leaves it to
// libheif, which starts threads of its own for them.
Result<DecodedImage, DecodeError> decode_heic(const std::filesystem::path& path,
                                              unsigned threads = 0);

// The size decode_heic gives the primary image, its turns and crops applied,
// read from the file's boxes without decoding it. None when they cannot be
// read, or where decode_heic refuses the file before decoding.
std::optional<PixelSize> heic_upright_size(const std::filesystem::path& path);

// The TIFF-structured EXIF data of the primary image (from its byte-order mark
// on), or none when the file has no readable Exif item.
std::optional<std::vector<std::uint8_t>> read_heif_exif(const std::filesystem::path& path);

}  // namespace tovanel
