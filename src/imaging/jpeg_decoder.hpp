#pragma once
// JPEG straight through libjpeg-turbo into the result buffer: the common
// camera photo decodes at the library's own speed, with no intermediate copies.
#include <cstdint>
#include <expected>
#include <string>

#include "imaging/decoded_image.hpp"

namespace tovanel {

struct JpegFailure {
  std::string cause;
  // CMYK and YCCK photos need colour management; the caller decodes those elsewhere.
  bool needs_colour_conversion = false;
};

// Decodes the JPEG read from `fd` (from its start) to 8-bit gray or RGB. Fails
// for damaged or truncated data and for images larger than `max_bytes`.
std::expected<DecodedImage, JpegFailure> decode_jpeg(int fd, std::uint64_t max_bytes);

}  // namespace tovanel
