#pragma once
// Writing decoded pixels as a PNG file, in the layout they have.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "imaging/decoded_image.hpp"
#include "imaging/vips_pixels.hpp"

namespace tovanel {

// Writes `image` to the open file `fd` (left open) as PNG with the encoder's
// default compression and filtering: the same channels, 8- or 16-bit samples as
// in the image, nothing converted. Floating-point layouts are refused, since
// PNG has no such samples.
Result<void, std::string> write_png(const DecodedImage& image, int fd);

// The same stored without compression or filtering: for a picture that is
// read back at once and replaced at the next change, whose writing the user
// waits for (deflating a photo-like screen takes a quarter of a second; the
// file is about as large as the pixels).
Result<void, std::string> write_png_quickly(const DecodedImage& image, int fd);

// The same from a picture made a region at a time as the encoder reads it.
Result<void, std::string> write_png(const StripPicture& picture, int fd);

// The same from rows read once from the top as the encoder takes them (8-bit
// samples), so only strips of the picture are ever held.
Result<void, std::string> write_png(RowSource& rows, int fd);

// The same PNG in memory.
Result<std::vector<std::uint8_t>, std::string> encode_png(const DecodedImage& image);

// The same into `path`, created or replaced.
Result<void, std::string> write_png_file(const DecodedImage& image,
                                         const std::filesystem::path& path);

}  // namespace tovanel
