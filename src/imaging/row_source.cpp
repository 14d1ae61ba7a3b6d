/*
 * Hands out the rows of a picture in memory as pointers, and in the other direction copies a
 * source's strips into one whole picture. Both take rows to be packed, width times bytes per pixel
 * apart with no padding.
 */
#include "imaging/row_source.hpp"

#include <algorithm>
#include <cstring>

#include "common/failure_of.hpp"
#include "common/result.hpp"

namespace tovanel {

RowSource::Strip ImageRows::rows(std::uint32_t first, std::uint32_t count) {
  const std::size_t row_bytes = std::size_t{image_->width} * bytes_per_pixel(image_->layout);
  const auto* base = reinterpret_cast<const std::uint8_t*>(image_->pixels.data());
  // The cap keeps writes within pointers_, which each call fills anew, so the last strip's
  // pointers are overwritten.
  for (std::uint32_t i = 0; i < count && i < kMaxStripRows; ++i) {
    pointers_[i] = base + (std::size_t{first} + i) * row_bytes;
  }
  return pointers_;
}

Result<DecodedImage, std::string> rows_to_image(RowSource& source) {
  DecodedImage image;
  image.width = source.width();
  image.height = source.height();
  image.layout = source.layout();
  const std::size_t row_bytes = std::size_t{image.width} * bytes_per_pixel(image.layout);
  image.pixels.resize(row_bytes * image.height);
  for (std::uint32_t first = 0; first < image.height; first += kMaxStripRows) {
    // The last strip may be short: 40 rows come as 16, 16 and 8.
    const std::uint32_t count = std::min(kMaxStripRows, image.height - first);
    auto rows = TRY(source.rows(first, count));
    for (std::uint32_t i = 0; i < count; ++i) {
      std::memcpy(image.pixels.data() + (std::size_t{first} + i) * row_bytes, (rows)[i], row_bytes);
    }
  }
  return image;
}

}  // namespace tovanel
