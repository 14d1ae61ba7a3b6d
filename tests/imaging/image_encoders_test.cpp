// The libvips JPEG writer's accepted layouts.
#include "imaging/image_encoders.hpp"

#include <gtest/gtest.h>

#include "imaging/pixel_conversion.hpp"
#include "support/test_images.hpp"

namespace tovanel {
namespace {

// Each sample is cut to eight bits on return, so alpha at the far corner, (36 + 28) * 13 = 832, is
// stored as 64. Every channel follows its own formula, so swapped channels or blended alpha would
// change the encoded bytes.
DecodedImage gradient_rgba(std::uint32_t width, std::uint32_t height) {
  return testing::image_of(PixelLayout::Rgba8, width, height,
                           [](const testing::SamplePlace& p) -> std::uint8_t {
                             const std::uint32_t x = p.x, y = p.y;
                             switch (p.channel) {
                               case 0:
                                 return x * 7;
                               case 1:
                                 return y * 5;
                               case 2:
                                 return (x * y) % 256;
                               default:
                                 return (x + y) * 13;  // alpha that would show if it were read
                             }
                           });
}

TEST(JpegEncoder, RgbaIsWrittenAsItsRgbWithTheAlphaIgnored) {
  const DecodedImage rgba = gradient_rgba(37, 29);
  const DecodedImage rgb = to_rgb8(rgba);
  const struct {
    int quality;
    JpegChroma chroma;
  } cases[] = {{100, JpegChroma::Half420}, {90, JpegChroma::Full}, {50, JpegChroma::Half420}};
  for (const auto& c : cases) {
    // The trace names only the quality, which is enough while no two cases share one.
    SCOPED_TRACE(c.quality);
    const auto from_rgba = encode_jpeg(rgba, c.quality, c.chroma);
    const auto from_rgb = encode_jpeg(rgb, c.quality, c.chroma);
    ASSERT_TRUE(from_rgba) << from_rgba.error();
    ASSERT_TRUE(from_rgb) << from_rgb.error();
    // Whole files are compared, so even an alpha that only nudged the rounding would show.
    EXPECT_EQ(*from_rgba, *from_rgb);
  }
  DecodedImage grey = rgb;
  grey.layout = PixelLayout::Gray8;
  // The buffer shrinks from 3219 to 1073 bytes along with the layout, which keeps the picture
  // consistent and leaves its layout as the only ground for refusal.
  grey.pixels.resize(std::size_t{grey.width} * grey.height);
  const auto refused = encode_jpeg(grey, 90);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "JPEG is written from 8-bit RGB pixels only");
}

}  // namespace
}  // namespace tovanel
