#pragma once
// JPEG, TIFF and lossless WebP writers over libvips, for exported pictures.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "imaging/decoded_image.hpp"

namespace tovanel {

// How the two colour components are sampled against the luma.
enum class JpegChroma {
  Full,     // 1 x 1, as exported pictures keep it
  Half420,  // 2 x 2: about half the encode's work, for pictures shown on screen
};

// Baseline JPEG of an 8-bit RGB picture at `quality` (1 to 100): every
// component sampled 1 x 1 unless `chroma` says otherwise, the standard's
// example quantisation tables scaled by the IJG rule, no metadata. 8-bit
// RGBA is written as its RGB, alpha ignored; other layouts are refused.
std::expected<void, std::string> write_jpeg(const DecodedImage& rgb8, int quality, int fd);
std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(
    const DecodedImage& rgb8, int quality, JpegChroma chroma = JpegChroma::Full);

// TIFF in the picture's own layout (8- or 16-bit or floating-point samples,
// alpha kept), deflate-compressed.
std::expected<void, std::string> write_tiff(const DecodedImage& image, int fd);

// Lossless WebP of an 8-bit picture (grey is stored as RGB, alpha kept);
// other sample depths are refused.
std::expected<void, std::string> write_webp_lossless(const DecodedImage& image8, int fd);

}  // namespace tovanel
