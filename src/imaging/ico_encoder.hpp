#pragma once
// Windows icon files: square 8-bit RGBA pictures stored as PNG or bitmap
// entries.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "imaging/decoded_image.hpp"

namespace tovanel {

struct IcoEntry {
  std::uint32_t size = 0;  // edge length in pixels, 1 to 256
  bool png = false;
  std::uint16_t bits_per_pixel = 0;  // of the stored form
  std::uint8_t palette_colours = 0;  // the directory's colour count: 2 or 16, else 0
  std::vector<std::uint8_t> data;
};

// One entry from a square Rgba8 picture, in the first form that applies: PNG
// RGBA with any alpha other than 0 and 255; PNG (RGBA when some pixel is not
// opaque, else RGB) above 4,096 pixels; else a bitmap whose depth follows the
// number of distinct RGB colours (1 or 2: 1 bit, up to 16: 4 bits, up to 256:
// 8 bits above 511 pixels, else 24 bits), with the AND mask marking alpha 0.
Result<IcoEntry, std::string> encode_ico_entry(const DecodedImage& rgba8);

// The whole file: header, one directory entry each and their data, in the
// order given.
std::vector<std::uint8_t> ico_file_bytes(const std::vector<IcoEntry>& entries);

}  // namespace tovanel
