#pragma once
// JPEG straight through libjpeg-turbo into the result buffer: the common
// camera photo decodes at the library's own speed, with no intermediate copies.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "common/result.hpp"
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
Result<DecodedImage, JpegFailure> decode_jpeg(int fd, std::uint64_t max_bytes,
                                              unsigned result_copies = 1,
                                              const JpegScaleChooser& scale = {});

// As decode_jpeg, with `scale` asked for M of an M/8 scale (1 to 8; anything
// else decodes at full size): each side comes out as ceil(side * M / 8).
using JpegEighthsChooser = std::function<unsigned(std::uint32_t width, std::uint32_t height)>;
Result<DecodedImage, JpegFailure> decode_jpeg_eighths(int fd, std::uint64_t max_bytes,
                                                      unsigned result_copies,
                                                      const JpegEighthsChooser& scale);

inline constexpr std::uint32_t kJpegStripRows = 16;

struct JpegDecoding;

// A JPEG decoded a strip of rows at a time as they are asked for, under the
// same checks as decode_jpeg_eighths with one result copy: only a strip is
// ever held.
class JpegRowReader {
 public:
  // Reads the header from the start of `fd` (through a descriptor of its own)
  // and starts the decode at the scale `scale` picks (M of M/8).
  static Result<JpegRowReader, JpegFailure> open(int fd, std::uint64_t max_bytes,
                                                 const JpegEighthsChooser& scale);
  JpegRowReader(JpegRowReader&&) noexcept;
  JpegRowReader& operator=(JpegRowReader&&) noexcept;
  ~JpegRowReader();

  std::uint32_t width() const;
  std::uint32_t height() const;
  PixelLayout layout() const;  // Gray8 or Rgb8
  std::uint32_t rows_read() const;

  // The next kJpegStripRows rows (fewer at the end, none after it); valid
  // until the next call. Damaged or truncated data fails.
  Result<std::span<const std::uint8_t* const>, JpegFailure> read_strip();
  // The same rows decoded into `rows` (width x channels bytes each, at least
  // kJpegStripRows of them): how many it filled.
  Result<std::uint32_t, JpegFailure> read_strip_into(std::uint8_t* const* rows);

 private:
  explicit JpegRowReader(std::unique_ptr<JpegDecoding> decoding);
  std::unique_ptr<JpegDecoding> decoding_;
  std::uint8_t* rows_[kJpegStripRows] = {};
};

}  // namespace tovanel
