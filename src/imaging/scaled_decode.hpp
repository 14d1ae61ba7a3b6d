#pragma once
// Decoding a photo no larger than its use needs: JPEG files come out of the
// DCT already reduced, which skips most of the decoder's work.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "common/result.hpp"
#include "imaging/decoded_image.hpp"
#include "imaging/pixel_size.hpp"
#include "imaging/strip_reader.hpp"

namespace tovanel {

// The DCT scale denominator (8, 4, 2 or 1) that decodes `stored` smallest
// while both sides stay at least `wanted`, the sides rounding up as the
// decoder rounds them.
unsigned jpeg_scale_for(PixelSize stored, PixelSize wanted);

// The smallest M (1 to 8) whose M/8 scale keeps both sides of `stored`, each
// ceil(side * M / 8), at least `wanted`.
unsigned jpeg_eighths_for(PixelSize stored, PixelSize wanted);

// The DCT scales a reduced decode may use.
enum class JpegScales { PowersOfTwo, Eighths };

struct ScaledDecode {
  DecodedImage image;  // upright, at least the size asked for when a JPEG was reduced
  PixelSize full;      // the upright size of the whole picture
};

// Given the upright size of the whole picture, the least upright size wanted.
using WantedSize = std::function<PixelSize(PixelSize upright)>;

// Decodes as decode_image_file does, upright by the EXIF orientation; a JPEG
// file that the general decoder need not take (CMYK) comes out at the
// smallest of `scales` that keeps both sides at least `wanted`. Every other
// file decodes at full size, a HEIC or HEIF file on up to `threads` threads
// (decode_image_file_on).
Result<ScaledDecode, DecodeError> decode_image_file_at_least(const std::filesystem::path& path,
                                                             const WantedSize& wanted,
                                                             JpegScales scales,
                                                             unsigned threads = 0);

// How the two decodes above take the file (its colour model not looked at):
// a JPEG upright as stored in strips, another JPEG whole at a reduced scale,
// any other file whole at full size.
enum class ReducedDecode { JpegStrips, WholeJpeg, WholeFile };
ReducedDecode reduced_decode_of(const std::filesystem::path& path);

// The rows of a JPEG file that is upright as stored and needs no colour
// management, decoded a strip at a time as they are read, at the smallest of
// `scales` that keeps both sides at least `wanted`. None for every other file;
// an error when the JPEG's header is damaged or its decode too large.
std::optional<Result<std::unique_ptr<StripReader>, DecodeError>> open_jpeg_strips_at_least(
    const std::filesystem::path& path, const WantedSize& wanted, JpegScales scales);

}  // namespace tovanel
