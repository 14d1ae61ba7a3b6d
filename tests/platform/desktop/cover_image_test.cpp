// A picture fitted to a monitor the way desktops "fill".
#include "platform/desktop/cover_image.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "support/test_images.hpp"

namespace tovanel {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

// Builds an image from a list of pixels in row order. The index counts samples, three to a pixel:
// sample 7 is pixel 7 / 3 = 2, channel 1. at() throws if the list is shorter than width times
// height.
DecodedImage rgb_image(std::uint32_t width, std::uint32_t height, const std::vector<Rgb>& pixels) {
  return testing::image_of(PixelLayout::Rgb8, width, height, [&](const testing::SamplePlace& p) {
    return pixels.at(p.index / 3)[p.channel];
  });
}

// Copies the samples in byte for byte, so Sample and the number of samples must fit the layout;
// nothing here checks that they do.
template <class Sample>
DecodedImage one_pixel(PixelLayout layout, std::vector<Sample> samples) {
  DecodedImage image;
  image.width = 1;
  image.height = 1;
  image.layout = layout;
  image.pixels.resize(samples.size() * sizeof(Sample));
  std::memcpy(image.pixels.data(), samples.data(), image.pixels.size());
  return image;
}

// Rgb is three bytes without padding, which lets the packed pixels be copied straight into the
// vector.
std::vector<Rgb> pixels_of(const RgbImage& image) {
  std::vector<Rgb> out(image.pixels.size() / 3);
  std::memcpy(out.data(), image.pixels.data(), image.pixels.size());
  return out;
}

constexpr Rgb R{255, 0, 0}, G{0, 255, 0}, B{0, 0, 255}, K{0, 0, 0}, W{255, 255, 255};

TEST(CoverImage, CoversTheRectangleCentredAndCutsTheOverhang) {
  // Covering 2x2 from 6x2 takes the larger of 2/6 and 2/2, so the scale is 1. Four columns hang
  // over, two are cut from either side, and the green columns 2 and 3 remain.
  const auto wide = rgb_image(6, 2, {R, R, G, G, B, B, R, R, G, G, B, B});
  EXPECT_EQ(pixels_of(cover_rgb(wide, 2, 2)), (std::vector<Rgb>{G, G, G, G}));
  // Here the scale is 3, giving 3x9 for a target one row high. Cutting four rows above and below
  // leaves row 4, the middle of the green pixel.
  const auto tall = rgb_image(1, 3, {R, G, B});
  EXPECT_EQ(pixels_of(cover_rgb(tall, 3, 1)), (std::vector<Rgb>{G, G, G}));
  // The same size is copied as it is.
  EXPECT_EQ(pixels_of(cover_rgb(wide, 6, 2)), pixels_of(to_rgb(wide)));
}

TEST(CoverImage, AveragesWhenItShrinksAndBlendsWhenItGrows) {
  // Every 2x2 block holds two black and two white pixels, so its mean is 127.5, rounded up to 128.
  // Picking a single pixel would give black or white instead.
  const auto checker = rgb_image(4, 4, {K, W, K, W, W, K, W, K, K, W, K, W, W, K, W, K});
  const Rgb grey{128, 128, 128};
  EXPECT_EQ(pixels_of(cover_rgb(checker, 2, 2)), (std::vector<Rgb>{grey, grey, grey, grey}));
  const auto pair = rgb_image(2, 1, {K, W});
  // Two pixels grow to eight columns. The outer columns keep the pure colours, while column 3,
  // just left of the middle, must be a mix of both.
  const auto grown = pixels_of(cover_rgb(pair, 8, 4));
  EXPECT_EQ(grown.front(), K);
  EXPECT_EQ(grown[7], W);
  EXPECT_GT(grown[3][0], 0);
  EXPECT_LT(grown[3][0], 255);
}

TEST(CoverImage, EveryLayoutBecomesRgbOverBlack) {
  // Alpha is applied over black: white at alpha 51 gives 255 * 51 / 255 = 51. Float samples are
  // clamped to 0..1 first, so 2.0 becomes 255 and -1.0 becomes 0, and 0.5 gives 127.5, rounded to
  // 128.
  const struct {
    const char* name;
    DecodedImage image;
    Rgb rgb;
  } cases[] = {
      {"gray", one_pixel<std::uint8_t>(PixelLayout::Gray8, {200}), {200, 200, 200}},
      {"transparent gray", one_pixel<std::uint8_t>(PixelLayout::GrayAlpha8, {200, 0}), K},
      {"half-transparent rgba",
       one_pixel<std::uint8_t>(PixelLayout::Rgba8, {255, 255, 255, 51}),
       {51, 51, 51}},
      {"16-bit red", one_pixel<std::uint16_t>(PixelLayout::Rgba16, {65535, 0, 0, 65535}), R},
      {"float, clamped", one_pixel<float>(PixelLayout::Rgb32F, {0.5f, 2.0f, -1.0f}), {128, 255, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pixels_of(to_rgb(c.image)), std::vector<Rgb>{c.rgb}) << c.name;
  }
  // An empty image still yields the full requested size, filled with black.
  EXPECT_EQ(pixels_of(cover_rgb(DecodedImage{}, 2, 1)), (std::vector<Rgb>{K, K}));
}

}  // namespace
}  // namespace tovanel
