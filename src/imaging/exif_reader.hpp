#pragma once
// Finds the EXIF block of a JPEG, PNG, WebP, TIFF or HEIF file by its content
// and reads the fields of the primary image's IFD0 and GPS directory.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "imaging/exif_value.hpp"

namespace tovanel {

// None when the file cannot be opened, is none of those containers, or holds
// no readable EXIF block.
std::optional<ExifAttributes> read_exif_attributes(const std::filesystem::path& path);

// Reads an EXIF block that starts at its TIFF header ("II*\0" or "MM\0*").
std::optional<ExifAttributes> parse_exif_block(std::span<const std::uint8_t> tiff);

}  // namespace tovanel
