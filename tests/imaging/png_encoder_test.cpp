#include "imaging/png_encoder.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "imaging/image_decoding.hpp"
#include "support/temp_dir.hpp"
#include "support/test_images.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;

DecodedImage pattern(PixelLayout layout, std::uint32_t width, std::uint32_t height) {
  return testing::image_of(layout, width, height, [](const testing::SamplePlace& place) {
    return (place.index * 37 + 11) & 0xFF;
  });
}

TEST(PngEncoder, KeepsEveryIntegerLayoutAsItIs) {
  const struct {
    PixelLayout layout;
    int bit_depth;
    int colour_type;  // 0 grey, 2 RGB, 4 grey with alpha, 6 RGBA
  } cases[] = {
      {PixelLayout::Gray8, 8, 0},   {PixelLayout::GrayAlpha8, 8, 4},
      {PixelLayout::Rgb8, 8, 2},    {PixelLayout::Rgba8, 8, 6},
      {PixelLayout::Gray16, 16, 0}, {PixelLayout::GrayAlpha16, 16, 4},
      {PixelLayout::Rgb16, 16, 2},  {PixelLayout::Rgba16, 16, 6},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    const DecodedImage image = pattern(c.layout, 7, 3);
    const fs::path file = dir.path() / "out.png";
    ASSERT_TRUE(write_png_file(image, file)) << static_cast<int>(c.layout);
    const std::string png = testing::read_file(file);
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(static_cast<int>(png[24]), c.bit_depth) << static_cast<int>(c.layout);
    EXPECT_EQ(static_cast<int>(png[25]), c.colour_type) << static_cast<int>(c.layout);
    const auto back = decode_image_file(file);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->layout, c.layout);
    EXPECT_EQ(back->width, 7u);
    EXPECT_EQ(back->height, 3u);
    EXPECT_TRUE(back->pixels == image.pixels) << static_cast<int>(c.layout);
  }
}

TEST(PngEncoder, RefusesWhatPngCannotHoldOrPixelsThatDoNotFit) {
  DecodedImage short_buffer = pattern(PixelLayout::Rgb8, 4, 4);
  short_buffer.pixels.resize(10);
  const struct {
    DecodedImage image;
    const char* message;
  } cases[] = {
      {pattern(PixelLayout::Rgb32F, 2, 2), "PNG cannot hold floating-point samples"},
      {pattern(PixelLayout::Rgba32F, 2, 2), "PNG cannot hold floating-point samples"},
      {std::move(short_buffer), "the image's pixels do not match its size"},
      {pattern(PixelLayout::Rgb8, 0, 0), "the image's pixels do not match its size"},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    const auto written = write_png_file(c.image, dir.path() / "out.png");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), c.message);
  }
}

TEST(PngEncoder, AFolderThatCannotBeWrittenIsNamed) {
  testing::TempDir dir;
  const fs::path file = dir.path() / "missing" / "out.png";
  const auto written = write_png_file(pattern(PixelLayout::Rgb8, 1, 1), file);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().rfind(file.string() + ": ", 0), 0u) << written.error();
}

}  // namespace
}  // namespace tovanel
