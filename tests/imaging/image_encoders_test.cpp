// The libvips JPEG writer's accepted layouts.
#include "imaging/image_encoders.hpp"

#include <gtest/gtest.h>

#include "imaging/pixel_conversion.hpp"

namespace tovanel {
namespace {

DecodedImage gradient_rgba(std::uint32_t width, std::uint32_t height) {
  DecodedImage image;
  image.width = width;
  image.height = height;
  image.layout = PixelLayout::Rgba8;
  image.pixels.resize(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::byte* p = image.pixels.data() + (std::size_t{y} * width + x) * 4;
      p[0] = std::byte(x * 7);
      p[1] = std::byte(y * 5);
      p[2] = std::byte((x * y) % 256);
      p[3] = std::byte((x + y) * 13);  // alpha that would show if it were read
    }
  }
  return image;
}

TEST(JpegEncoder, RgbaIsWrittenAsItsRgbWithTheAlphaIgnored) {
  const DecodedImage rgba = gradient_rgba(37, 29);
  const DecodedImage rgb = to_rgb8(rgba);
  const struct {
    int quality;
    JpegChroma chroma;
  } cases[] = {{100, JpegChroma::Half420}, {90, JpegChroma::Full}, {50, JpegChroma::Half420}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    const auto from_rgba = encode_jpeg(rgba, c.quality, c.chroma);
    const auto from_rgb = encode_jpeg(rgb, c.quality, c.chroma);
    ASSERT_TRUE(from_rgba) << from_rgba.error();
    ASSERT_TRUE(from_rgb) << from_rgb.error();
    EXPECT_EQ(*from_rgba, *from_rgb);
  }
  DecodedImage grey = rgb;
  grey.layout = PixelLayout::Gray8;
  grey.pixels.resize(std::size_t{grey.width} * grey.height);
  const auto refused = encode_jpeg(grey, 90);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "JPEG is written from 8-bit RGB pixels only");
}

}  // namespace
}  // namespace tovanel
