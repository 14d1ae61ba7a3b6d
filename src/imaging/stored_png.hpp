#pragma once
// A PNG of 8-bit samples stored without compression or filtering, written a
// band of rows per core: a screen-sized picture the desktop reads back at
// once, whose writing the user waits for. Stored deflate blocks need no
// state from the rows before them, so each band is made on its own: its own
// IDAT chunk, its own checksums, combined at the end.
#include <expected>
#include <string>

#include "common/result.hpp"
#include "imaging/decoded_image.hpp"

namespace tovanel {

// Whether write_stored_png takes `image`: 8-bit samples, and few enough of
// them for one chunk.
bool stored_png_takes(const DecodedImage& image);

// Writes `image` to `fd` (left open, its offset after the file) from its
// current offset. The pixels must match the image's size.
Result<void, std::string> write_stored_png(const DecodedImage& image, int fd);

}  // namespace tovanel
