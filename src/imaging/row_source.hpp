#pragma once
// Pictures handed to an encoder a strip of rows at a time, so that a picture
// made of parts need never be put together whole.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "imaging/decoded_image.hpp"

namespace tovanel {

class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual std::uint32_t width() const = 0;
  virtual std::uint32_t height() const = 0;
  // The layout of the rows: 8-bit, any channel count.
  virtual PixelLayout layout() const = 0;
  // Rows `first` to `first + count - 1` (a strip of at most kMaxStripRows),
  // one pointer each; valid until the next call. Strips are asked for in
  // order, and again from the top any number of times. A source that makes
  // its rows as they are asked for may fail with the reason.
  using Strip = Result<const std::uint8_t* const*, std::string>;
  virtual Strip rows(std::uint32_t first, std::uint32_t count) = 0;
};

inline constexpr std::uint32_t kMaxStripRows = 16;

// The rows of a picture in memory (8-bit), read where they lie.
class ImageRows final : public RowSource {
 public:
  explicit ImageRows(const DecodedImage& image) : image_(&image) {}
  // Keeps the picture itself.
  explicit ImageRows(DecodedImage&& image) : owned_(std::move(image)), image_(&owned_) {}
  ImageRows(const ImageRows&) = delete;
  ImageRows& operator=(const ImageRows&) = delete;

  std::uint32_t width() const override { return image_->width; }
  std::uint32_t height() const override { return image_->height; }
  PixelLayout layout() const override { return image_->layout; }
  Strip rows(std::uint32_t first, std::uint32_t count) override;

 private:
  DecodedImage owned_;
  const DecodedImage* image_;
  const std::uint8_t* pointers_[kMaxStripRows] = {};
};

// The whole picture the rows make.
Result<DecodedImage, std::string> rows_to_image(RowSource& source);

}  // namespace tovanel
