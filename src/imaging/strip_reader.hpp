#pragma once
// A photo's rows read from the top a strip at a time, as often as asked: a
// JPEG decoded as it is read, or a picture already in memory. Whoever reads
// them needs only a strip at a time, never the whole picture.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "common/result.hpp"
#include "imaging/decoded_image.hpp"
#include "imaging/row_source.hpp"

namespace tovanel {

class StripReader {
 public:
  virtual ~StripReader() = default;
  // The upright size of the whole photo; the rows may come reduced from it.
  virtual PixelSize full() const = 0;
  virtual std::uint32_t width() const = 0;
  virtual std::uint32_t height() const = 0;
  // Gray8, GrayAlpha8, Rgb8 or Rgba8.
  virtual PixelLayout layout() const = 0;
  // The first row of the next strip.
  virtual std::uint32_t position() const = 0;
  // The next strip (at most kMaxStripRows rows), width x channels bytes a
  // row, valid until the next call; empty after the last row. A damaged file
  // fails here.
  virtual Result<std::span<const std::uint8_t* const>, DecodeError> next() = 0;
  // The next strip written into `rows` (kMaxStripRows rows of width x
  // channels bytes): how many rows it filled, 0 after the last. A decoder
  // writes there directly; others copy their next().
  virtual Result<std::uint32_t, DecodeError> next_into(std::uint8_t* const* rows);
  // Back to the top.
  virtual Result<void, DecodeError> restart() = 0;
};

// The rows of `image` (8-bit rows where they lie, other sample depths
// narrowed a strip at a time as narrow_to_8_bits does). `full` is the upright
// size of the photo `image` was decoded from, when smaller than it.
class ImageStrips final : public StripReader {
 public:
  explicit ImageStrips(const DecodedImage& image, PixelSize full = {});
  // Keeps the picture itself.
  explicit ImageStrips(DecodedImage&& image, PixelSize full = {});
  ImageStrips(const ImageStrips&) = delete;
  ImageStrips& operator=(const ImageStrips&) = delete;

  PixelSize full() const override { return full_; }
  std::uint32_t width() const override { return image_->width; }
  std::uint32_t height() const override { return image_->height; }
  PixelLayout layout() const override;
  std::uint32_t position() const override { return next_; }
  Result<std::span<const std::uint8_t* const>, DecodeError> next() override;
  Result<void, DecodeError> restart() override;

 private:
  DecodedImage owned_;
  const DecodedImage* image_;
  PixelSize full_;
  std::uint32_t next_ = 0;
  std::vector<std::uint8_t> narrowed_;
  const std::uint8_t* rows_[16] = {};
};

// The rows of `reader` as an encoder asks for them: where a strip asked for
// lies within one of the reader's, its rows are read where they lie; rows
// that span two are kept in a strip of their own. Asked for again from the
// top, the reader starts over; asked for out of order, it fails.
class ReaderRows final : public RowSource {
 public:
  explicit ReaderRows(StripReader& reader) : reader_(reader) {}
  ReaderRows(const ReaderRows&) = delete;
  ReaderRows& operator=(const ReaderRows&) = delete;

  std::uint32_t width() const override { return reader_.width(); }
  std::uint32_t height() const override { return reader_.height(); }
  PixelLayout layout() const override { return reader_.layout(); }
  Strip rows(std::uint32_t first, std::uint32_t count) override;

 private:
  StripReader& reader_;
  std::span<const std::uint8_t* const> strip_;  // the reader's, from row strip_first_
  std::uint32_t strip_first_ = 0;
  std::uint32_t next_ = 0;  // the first row of the next strip asked for
  std::vector<std::uint8_t> kept_;
  const std::uint8_t* pointers_[kMaxStripRows] = {};
};

}  // namespace tovanel
