#pragma once
// What a whole decode of a photo file will take, judged from its header
// before it is decoded: for deciding how many decodes may run side by side.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "imaging/pixel_size.hpp"

namespace tovanel {

// About the most memory decode_image_file holds at once for the file: the
// pixels (twice when the picture is turned upright), and what its decoder
// keeps beside them. None when the header is not one this reads (JPEG, PNG,
// HEIC and HEIF are) or cannot be read.
std::optional<std::uint64_t> whole_decode_peak_bytes(const std::filesystem::path& path);

// The upright size decode_image_file gives a JPEG, read from its frame header
// and its EXIF orientation without decoding it, for the files the program's
// own JPEG decoder takes: 8-bit, Huffman-coded, gray or YCbCr. None for any
// other file, or a header that cannot be read.
std::optional<PixelSize> jpeg_upright_size(const std::filesystem::path& path);

}  // namespace tovanel
