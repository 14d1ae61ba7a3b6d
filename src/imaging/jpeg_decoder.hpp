#pragma once
// JPEG straight through libjpeg-turbo into the result buffer: the common
// camera photo decodes at the library's own speed, with no intermediate copies.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "imaging/decoded_image.hpp"

namespace tovanel {

struct JpegFailure {
  std::string cause;
  // CMYK and YCCK photos need colour management; the caller decodes those elsewhere.
  bool needs_colour_conversion = false;
};

// A file with more scans is refused: each scan walks the whole image again.
inline constexpr int kMaxJpegScans = 100;

// Decodes the JPEG read from `fd` (from its start) to 8-bit gray or RGB. Fails
// for damaged or truncated data, for more than kMaxJpegScans scans, and when
// the decode's peak memory would pass `max_bytes`: the result counted
// `result_copies` times (a caller turning it afterwards needs a second
// buffer), or once beside the whole-image coefficients that a multi-scan file
// is gathered into.
//
// `scale`, when given, is asked with the stored width and height for a
// denominator of 1, 2, 4 or 8: the DCT then decodes at that fraction of the
// size (each side rounded up), which skips most of the work for small copies.
using JpegScaleChooser = std::function<unsigned(std::uint32_t width, std::uint32_t height)>;
std::expected<DecodedImage, JpegFailure> decode_jpeg(int fd, std::uint64_t max_bytes,
                                                     unsigned result_copies = 1,
                                                     const JpegScaleChooser& scale = {});

// As decode_jpeg, with `scale` asked for M of an M/8 scale (1 to 8; anything
// else decodes at full size): each side comes out as ceil(side * M / 8).
using JpegEighthsChooser = std::function<unsigned(std::uint32_t width, std::uint32_t height)>;
std::expected<DecodedImage, JpegFailure> decode_jpeg_eighths(int fd, std::uint64_t max_bytes,
                                                             unsigned result_copies,
                                                             const JpegEighthsChooser& scale);

}  // namespace tovanel
