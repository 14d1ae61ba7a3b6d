#pragma once
// The one way the program turns a photo file into upright pixels.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "imaging/decoded_image.hpp"
#include "imaging/exif_value.hpp"

namespace tovanel {

// Decodes the whole image at full size: HEIC and HEIF (by extension) through
// libheif as 8-bit RGBA, every other file through the general decoder in its
// format's own layout, then turned upright by its EXIF orientation (not HEIC
// or HEIF). Blocking; safe to call from several threads at once.
Result<DecodedImage, DecodeError> decode_image_file(const std::filesystem::path& path);
// The same, a HEIC or HEIF file decoding on up to `threads` threads, 0 as
// libheif chooses (decode_heic).
Result<DecodedImage, DecodeError> decode_image_file_on(const std::filesystem::path& path,
                                                       unsigned threads);

// Whether the file's extension names HEIC or HEIF, which libheif decodes.
bool heif_file_name(const std::filesystem::path& path);

// The text after the last dot of the file name, lower-cased in ASCII; none
// without a dot, for a leading dot alone, for "." and "..", and when not UTF-8.
std::optional<std::string> image_file_extension(const std::filesystem::path& path);

// The Orientation field of IFD0: its first value when it is a SHORT with at
// least one value, 1 for any other type, none when missing.
std::optional<std::uint16_t> exif_orientation(const ExifAttributes& attributes);

// Applies an EXIF orientation (1 to 8; anything else leaves the image as it is).
// The layout is kept; 5 to 8 swap width and height.
DecodedImage apply_exif_orientation(DecodedImage image, std::uint16_t orientation);

}  // namespace tovanel
