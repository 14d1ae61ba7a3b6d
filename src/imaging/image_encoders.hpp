#pragma once
// JPEG, TIFF and lossless WebP writers over libvips, for exported pictures.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "imaging/decoded_image.hpp"
#include "imaging/jfif_encoder.hpp"
#include "imaging/vips_pixels.hpp"

namespace tovanel {

// Baseline JPEG of an 8-bit RGB picture at `quality` (1 to 100): every
// component sampled 1 x 1 unless `chroma` says otherwise, the standard's
// example quantisation tables scaled by the IJG rule, no metadata. 8-bit
// RGBA is written as its RGB, alpha ignored; other layouts are refused.
Result<void, std::string> write_jpeg(const DecodedImage& rgb8, int quality, int fd);
Result<std::vector<std::uint8_t>, std::string> encode_jpeg(const DecodedImage& rgb8, int quality,
                                                           JpegChroma chroma = JpegChroma::Full);

// The same writers for a picture made a region at a time as the encoder
// reads it (see StripPicture): nothing but the encoder's own buffers is held.
// WebP's encoder takes its picture whole, so libvips gathers it first.
Result<void, std::string> write_jpeg(const StripPicture& rgb8, int quality, int fd);
Result<void, std::string> write_tiff(const StripPicture& picture, int fd);
Result<void, std::string> write_webp_lossless(const StripPicture& picture8, int fd);

// The same TIFF from rows read once from the top as the encoder takes them
// (8-bit samples), so only strips of the picture are ever held.
Result<void, std::string> write_tiff(RowSource& rows, int fd);

// TIFF in the picture's own layout (8- or 16-bit or floating-point samples,
// alpha kept), deflate-compressed.
Result<void, std::string> write_tiff(const DecodedImage& image, int fd);

// Lossless WebP of an 8-bit picture (grey is stored as RGB, alpha kept);
// other sample depths are refused.
Result<void, std::string> write_webp_lossless(const DecodedImage& image8, int fd);

}  // namespace tovanel
