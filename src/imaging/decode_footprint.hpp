#pragma once
// What a whole decode of a photo file will take, judged from its header
// before it is decoded: for deciding how many decodes may run side by side.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tovanel {

// About the most memory decode_image_file holds at once for the file: the
// pixels (twice when the picture is turned upright), and what its decoder
// keeps beside them. None when the header is not one this reads (JPEG, PNG,
// HEIC and HEIF are) or cannot be read.
std::optional<std::uint64_t> whole_decode_peak_bytes(const std::filesystem::path& path);

}  // namespace tovanel
