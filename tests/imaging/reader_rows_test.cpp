// An encoder's strips read from a reader whose strips are of another size.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/strip_reader.hpp"
#include "support/test_images.hpp"

namespace tovanel {
namespace {

TEST(ReaderRows, StripsSpanningTheReadersComeOutWholeAndAgainFromTheTop) {
  // 40 rows: the reader's strips are 16 rows, so strips of 5 and of 16 from
  // row 5 span two of them.
  const DecodedImage image = testing::image_of(
      PixelLayout::Rgb8, 7, 40, [](const testing::SamplePlace& p) { return p.index % 251; });
  ImageStrips reader(image);
  ReaderRows rows(reader);
  const std::size_t row_bytes = 7 * 3;
  const auto* pixels = reinterpret_cast<const std::uint8_t*>(image.pixels.data());
  for (const std::uint32_t step : {5u, 16u, 3u}) {
    SCOPED_TRACE(step);
    for (std::uint32_t first = 0; first < 40; first += step) {
      const std::uint32_t count = std::min(step, 40 - first);
      auto strip = rows.rows(first, count);
      ASSERT_TRUE(strip) << strip.error();
      for (std::uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(std::memcmp((*strip)[i], pixels + (first + i) * row_bytes, row_bytes), 0)
            << "row " << first + i;
      }
    }
  }
  ASSERT_TRUE(rows.rows(0, 4));
  EXPECT_FALSE(rows.rows(8, 4)) << "rows skipped";
  EXPECT_FALSE(rows.rows(36, 8)) << "rows past the end";
}

}  // namespace
}  // namespace tovanel
