#include "imaging/strip_reader.hpp"

#include <algorithm>

#include "imaging/pixel_conversion.hpp"

namespace tovanel {

namespace {

constexpr std::uint32_t kStripRows = 16;

}  // namespace

ImageStrips::ImageStrips(const DecodedImage& image, PixelSize full)
    : image_(&image), full_(full.width == 0 ? PixelSize{image.width, image.height} : full) {}

ImageStrips::ImageStrips(DecodedImage&& image, PixelSize full)
    : owned_(std::move(image)),
      image_(&owned_),
      full_(full.width == 0 ? PixelSize{owned_.width, owned_.height} : full) {}

PixelLayout ImageStrips::layout() const {
  return eight_bit_layout(channel_count(image_->layout));
}

std::expected<std::span<const std::uint8_t* const>, DecodeError> ImageStrips::next() {
  const std::uint32_t count = std::min(kStripRows, image_->height - next_);
  const std::size_t row_bytes = std::size_t{image_->width} * channel_count(image_->layout);
  const bool as_is = bytes_per_channel(image_->layout) == 1;
  if (!as_is) narrowed_.resize(row_bytes * kStripRows);
  const auto* base = reinterpret_cast<const std::uint8_t*>(image_->pixels.data());
  for (std::uint32_t i = 0; i < count; ++i) {
    if (as_is) {
      rows_[i] = base + (std::size_t{next_} + i) * row_bytes;
    } else {
      narrow_row_to_8_bits(*image_, next_ + i, narrowed_.data() + i * row_bytes);
      rows_[i] = narrowed_.data() + i * row_bytes;
    }
  }
  next_ += count;
  return std::span<const std::uint8_t* const>(rows_, count);
}

std::expected<void, DecodeError> ImageStrips::restart() {
  next_ = 0;
  return {};
}

}  // namespace tovanel
