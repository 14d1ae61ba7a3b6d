/*
 * Hands out a picture's rows as arrays of row pointers and regroups them for callers that want
 * other strip sizes. ImageStrips points into the picture's own pixels or into a narrowed copy,
 * StripReader::next_into copies a strip into the caller's rows, and ReaderRows pulls strips with
 * next() to serve the runs it is asked for. Pointers from next() last only until the following
 * call, so ReaderRows first copies the rows it still needs.
 */
#include "imaging/strip_reader.hpp"

#include <algorithm>
#include <cstring>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "imaging/pixel_conversion.hpp"

namespace tovanel {

namespace {

// rows_ in ImageStrips has 16 entries; a larger value here would write past its end.
constexpr std::uint32_t kStripRows = 16;

}  // namespace

// A `full` of width 0 means none was given. The image is only pointed to and must outlive this
// object.
ImageStrips::ImageStrips(const DecodedImage& image, PixelSize full)
    : image_(&image), full_(full.width == 0 ? PixelSize{image.width, image.height} : full) {}

// Relies on owned_ being declared before image_ and full_: by then `image` has been moved from, so
// the size is read from owned_.
ImageStrips::ImageStrips(DecodedImage&& image, PixelSize full)
    : owned_(std::move(image)),
      image_(&owned_),
      full_(full.width == 0 ? PixelSize{owned_.width, owned_.height} : full) {}

Result<std::uint32_t, DecodeError> StripReader::next_into(std::uint8_t* const* rows) {
  auto strip = TRY(next());
  if (strip.size() > kMaxStripRows) {
    return std::unexpected(DecodeError{"a strip of more rows than a strip holds", std::nullopt});
  }
  const std::size_t row_bytes = std::size_t{width()} * channel_count(layout());
  for (std::size_t i = 0; i < strip.size(); ++i) std::memcpy(rows[i], (strip)[i], row_bytes);
  return static_cast<std::uint32_t>(strip.size());
}

PixelLayout ImageStrips::layout() const {
  return eight_bit_layout(channel_count(image_->layout));
}

Result<std::span<const std::uint8_t* const>, DecodeError> ImageStrips::next() {
  // A picture of 40 rows gives strips of 16, 16 and 8, then empty ones, as count falls to 0.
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

Result<void, DecodeError> ImageStrips::restart() {
  next_ = 0;
  return {};
}

RowSource::Strip ReaderRows::rows(std::uint32_t first, std::uint32_t count) {
  // Checking first > height() beforehand keeps height() - first from wrapping.
  if (count > kMaxStripRows || first > height() || count > height() - first) {
    return std::unexpected(std::string("rows asked for beyond the picture"));
  }
  if (first == 0 && next_ != 0) {
    if (auto again = reader_.restart(); !again) {
      return std::unexpected(text(again.error()));
    }
    strip_ = {};
    strip_first_ = 0;
    next_ = 0;
  }
  if (first != next_) return std::unexpected(std::string("rows asked for out of order"));
  const std::size_t row_bytes = std::size_t{width()} * channel_count(layout());
  // Rows [since, i) of this strip point into the reader's current strip.
  std::uint32_t since = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t row = first + i;
    // With strips of 16 rows and rows 12 to 19 asked for, i = 4 needs row 16: rows 12 to 15 are
    // copied to kept_ and `since` becomes 4. Resizing to the same size again does not move rows
    // kept earlier in this call.
    while (row >= strip_first_ + strip_.size()) {
      // The reader's strip is about to go: keep what points into it.
      kept_.resize(row_bytes * kMaxStripRows);
      for (std::uint32_t k = since; k < i; ++k) {
        std::memcpy(kept_.data() + k * row_bytes, pointers_[k], row_bytes);
        pointers_[k] = kept_.data() + k * row_bytes;
      }
      since = i;
      strip_first_ += static_cast<std::uint32_t>(strip_.size());
      auto strip = reader_.next();
      if (!strip) return std::unexpected(text(strip.error()));
      if (strip->empty()) return std::unexpected(std::string("the picture ended early"));
      strip_ = *strip;
    }
    pointers_[i] = strip_[row - strip_first_];
  }
  next_ = first + count;
  return pointers_;
}

}  // namespace tovanel
