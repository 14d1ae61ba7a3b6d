#pragma once
// The small picture that stands for a photo in grids and covers: fitted
// within 512 x 512, block-averaged, 8-bit RGB.
#include <cstdint>
#include <expected>
#include <filesystem>

#include "common/result.hpp"
#include "imaging/decoded_image.hpp"
#include "imaging/scaled_decode.hpp"

namespace tovanel {

inline constexpr std::uint32_t kThumbnailBox = 512;
inline constexpr int kThumbnailQuality = 82;

// The size within `box` x `box` with the aspect ratio kept; smaller pictures
// are enlarged. Each side is rounded to the nearest integer, halves away from
// zero, and is at least 1.
PixelSize fit_within_box(PixelSize size, std::uint32_t box = kThumbnailBox);

// `image` reduced or enlarged to exactly `size`: each target pixel is the
// rounded mean of the source pixels of its block; along a side that grows,
// the two nearest source pixels are blended by position. The result is 8-bit
// RGB: grey is spread, alpha dropped without blending, deeper samples narrowed.
DecodedImage block_average_rgb8(const DecodedImage& image, PixelSize size);

// The thumbnail pixels of a fully decoded, upright picture.
DecodedImage thumbnail_pixels(const DecodedImage& upright);

// Decodes the file at `source` (as decode_image_file does, upright by its EXIF
// orientation) and makes its thumbnail pixels. JPEG files are decoded at the
// smallest DCT scale that still covers the fitted size; the fitted size is
// always that of the full picture.
Result<DecodedImage, DecodeError> thumbnail_from_file(const std::filesystem::path& source);

}  // namespace tovanel
