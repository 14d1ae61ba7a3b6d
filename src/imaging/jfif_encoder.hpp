#pragma once
// Baseline JFIF JPEG straight through libjpeg-turbo, for thumbnails: the
// JFIF header, the standard's example tables and Huffman codes, and every
// component sampled 1 x 1.
#include <expected>
#include <string>

#include "imaging/decoded_image.hpp"

namespace tovanel {

// Writes `rgb8` (8-bit RGB only) to `fd` through an 8 KiB buffer at `quality`
// (1 to 100, the quantisation tables scaled by the IJG rule). The descriptor
// stays open; the data is flushed before a success is reported.
std::expected<void, std::string> write_jfif_jpeg(const DecodedImage& rgb8, int quality, int fd);

}  // namespace tovanel
