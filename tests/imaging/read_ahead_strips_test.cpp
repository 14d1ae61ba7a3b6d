// A reader decoding on its own thread against the reader it runs ahead of.
#include "imaging/read_ahead_strips.hpp"
#include "common/result.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "support/test_images.hpp"

namespace tovanel {
namespace {

// The strips of a picture in memory, until the one that holds row `fails_at`
// fails instead (when given).
class FailingStrips final : public StripReader {
 public:
  FailingStrips(const DecodedImage& image, std::uint32_t fails_at)
      : inner_(image), fails_at_(fails_at) {}
  PixelSize full() const override { return inner_.full(); }
  std::uint32_t width() const override { return inner_.width(); }
  std::uint32_t height() const override { return inner_.height(); }
  PixelLayout layout() const override { return inner_.layout(); }
  std::uint32_t position() const override { return inner_.position(); }
  Result<std::span<const std::uint8_t* const>, DecodeError> next() override {
    if (inner_.position() + 16 > fails_at_)
      return std::unexpected(DecodeError{"cut short", std::nullopt});
    return inner_.next();
  }
  Result<void, DecodeError> restart() override { return inner_.restart(); }

 private:
  ImageStrips inner_;
  std::uint32_t fails_at_;
};

// Every row read through `reader` from the top, compared with the picture's;
// the rows read.
std::uint32_t read_all(StripReader& reader, const DecodedImage& image) {
  const std::size_t row_bytes = std::size_t{image.width} * 3;
  const auto* pixels = reinterpret_cast<const std::uint8_t*>(image.pixels.data());
  std::uint32_t rows = 0;
  for (;;) {
    auto strip = reader.next();
    if (!strip || strip->empty()) return rows;
    EXPECT_EQ(reader.position(), rows + strip->size());
    for (const std::uint8_t* row : *strip) {
      EXPECT_EQ(std::memcmp(row, pixels + rows * row_bytes, row_bytes), 0) << "row " << rows;
      ++rows;
    }
  }
}

TEST(ReadAheadStrips, GivesTheInnerReadersRowsInOrderAndAgainFromTheTop) {
  // 100 rows: six strips of 16 and one of 4; one and two strips waiting at most.
  const DecodedImage image = testing::image_of(
      PixelLayout::Rgb8, 9, 100, [](const testing::SamplePlace& p) { return p.index % 251; });
  for (const std::size_t ahead : {1u, 2u, 8u}) {
    SCOPED_TRACE(ahead);
    ReadAheadStrips reader(std::make_unique<ImageStrips>(image), ahead);
    EXPECT_EQ(reader.width(), 9u);
    EXPECT_EQ(reader.height(), 100u);
    EXPECT_EQ(reader.layout(), PixelLayout::Rgb8);
    EXPECT_EQ(read_all(reader, image), 100u);
    ASSERT_TRUE(reader.next());  // past the end: empty again
    ASSERT_TRUE(reader.restart());
    EXPECT_EQ(reader.position(), 0u);
    EXPECT_EQ(read_all(reader, image), 100u);
    // Let go halfway: the decoder stops when the reader goes.
    ASSERT_TRUE(reader.restart());
    ASSERT_TRUE(reader.next());
  }
}

TEST(ReadAheadStrips, AFailureComesAfterTheStripsBeforeIt) {
  const DecodedImage image = testing::image_of(
      PixelLayout::Rgb8, 5, 64, [](const testing::SamplePlace& p) { return p.index % 13; });
  ReadAheadStrips reader(std::make_unique<FailingStrips>(image, 40), 4);
  EXPECT_EQ(read_all(reader, image), 32u);
  const auto failed = reader.next();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "cut short");
  ASSERT_TRUE(reader.restart());
  EXPECT_EQ(read_all(reader, image), 32u);
}

// One strip of all the picture's rows, however many.
class OneStrip final : public StripReader {
 public:
  explicit OneStrip(const DecodedImage& image) : image_(image) {
    for (std::uint32_t y = 0; y < image.height; ++y) {
      rows_.push_back(reinterpret_cast<const std::uint8_t*>(image.pixels.data()) + y * 3);
    }
  }
  PixelSize full() const override { return {image_.width, image_.height}; }
  std::uint32_t width() const override { return image_.width; }
  std::uint32_t height() const override { return image_.height; }
  PixelLayout layout() const override { return PixelLayout::Rgb8; }
  std::uint32_t position() const override { return 0; }
  Result<std::span<const std::uint8_t* const>, DecodeError> next() override {
    return std::span<const std::uint8_t* const>(rows_);
  }
  Result<void, DecodeError> restart() override { return {}; }

 private:
  const DecodedImage& image_;
  std::vector<const std::uint8_t*> rows_;
};

TEST(ReadAheadStrips, AStripLongerThanItsSlotsFailsInsteadOfOverrunningThem) {
  const DecodedImage image = testing::image_of(
      PixelLayout::Rgb8, 1, 40, [](const testing::SamplePlace& p) { return p.index % 7; });
  ReadAheadStrips reader(std::make_unique<OneStrip>(image), 2);
  const auto failed = reader.next();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "a strip of more rows than a strip holds");
}

}  // namespace
}  // namespace tovanel
