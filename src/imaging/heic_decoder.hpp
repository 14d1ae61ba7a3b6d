#pragma once
// HEIC and HEIF through libheif.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <vector>

#include "imaging/decoded_image.hpp"

namespace tovanel {

// Decodes the primary image to 8-bit RGBA (rows of width * 4 bytes, no padding).
// Each call takes and releases its own libheif state, so threads may call it at once.
std::expected<DecodedImage, DecodeError> decode_heic(const std::filesystem::path& path);

// The TIFF-structured EXIF data of the primary image (from its byte-order mark
// on), or none when the file has no readable Exif item.
std::optional<std::vector<std::uint8_t>> read_heif_exif(const std::filesystem::path& path);

}  // namespace tovanel
