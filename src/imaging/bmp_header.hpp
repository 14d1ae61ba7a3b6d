#pragma once
// What a BMP file's header declares of its pixels, checked against what the
// file holds before ImageMagick reads it: ImageMagick sets up the whole
// picture for the header's size first and finds the data missing only after.
#include <optional>
#include <span>
#include <string>

namespace tovanel {

// The cause when the pixel array cannot hold the picture: uncompressed rows
// that the file does not hold in full, or run-length coded rows of more than
// 256 pixels a byte of the file, which ImageMagick refuses. Runs code at most
// 255 pixels in two bytes, but skips leave pixels out at no cost, which is
// why the bound is ImageMagick's and not the runs'. None when the header is
// not one ImageMagick reads: it reports that itself.
std::optional<std::string> bmp_data_shortfall(std::span<const std::byte> file);

}  // namespace tovanel
