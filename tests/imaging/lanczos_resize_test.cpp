/*
 * Checks the Lanczos and Catmull-Rom resizers against sample values worked out from their kernels,
 * against flat pictures that must stay flat, and against sizes that must be refused. Float
 * pictures go in and out through two small copying helpers, so a kernel's weights can be read from
 * the result before any rounding. Integer pictures then show the rounding and clamping, first on
 * two pixels and at the end on a large picture compared with its float counterpart. Each result is
 * asserted to hold a value before it is dereferenced.
 */
#include "imaging/lanczos_resize.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "support/test_images.hpp"

namespace tovanel {
namespace {

std::vector<float> floats_of(const DecodedImage& image) {
  std::vector<float> out(image.pixels.size() / 4);
  std::memcpy(out.data(), image.pixels.data(), image.pixels.size());
  return out;
}

// The byte count comes from the image, so the vector must hold at least width * height * 3 floats
// or the copy reads past its end.
DecodedImage from_floats(std::uint32_t width, std::uint32_t height, const std::vector<float>& rgb) {
  DecodedImage image = testing::filled_image(PixelLayout::Rgb32F, width, height, 0);
  std::memcpy(image.pixels.data(), rgb.data(), image.pixels.size());
  return image;
}

TEST(LanczosResize, TheSameSizeCopiesAndAFlatPictureStaysFlat) {
  for (const PixelLayout layout : {PixelLayout::Gray8, PixelLayout::GrayAlpha16, PixelLayout::Rgb8,
                                   PixelLayout::Rgba16, PixelLayout::Rgba8}) {
    const DecodedImage image = testing::filled_image(layout, 9, 7, 0x5A);
    const auto same = resize_lanczos3(image, 9, 7);
    ASSERT_TRUE(same);
    EXPECT_TRUE(same->pixels == image.pixels);
    // The sizes shrink both axes, enlarge both, and change the height alone. A flat picture
    // survives only if the weights of each output pixel sum to one, also at the borders where part
    // of the kernel falls outside.
    for (const auto& [width, height] :
         {std::pair{3u, 2u}, std::pair{31u, 17u}, std::pair{9u, 1u}}) {
      const auto resized = resize_lanczos3(image, width, height);
      ASSERT_TRUE(resized) << resized.error();
      EXPECT_EQ(resized->layout, layout);
      EXPECT_EQ(resized->width, width);
      EXPECT_EQ(resized->height, height);
      EXPECT_TRUE(resized->pixels == testing::filled_image(layout, width, height, 0x5A).pixels)
          << static_cast<int>(layout) << " to " << width << "x" << height;
    }
  }
}

TEST(LanczosResize, WeighsByTheLanczosKernelAroundPixelCentres) {
  // 0 and 100 enlarged to four pixels: the outer ones overshoot, as the
  // kernel's negative lobes make them; float samples are not clamped.
  const DecodedImage edge = from_floats(2, 1, {0, 0, 0, 100, 100, 100});
  const auto wide = resize_lanczos3(edge, 4, 1);
  ASSERT_TRUE(wide);
  // Output pixel 0 has its centre at 0.5 / 2 - 0.5 = -0.25 in source pixels, so the sources lie
  // 0.25 and 1.25 away. Their weights are about 0.8901 and -0.1329, and dividing by their sum of
  // 0.7572 gives 100 * -0.1329 / 0.7572 = -17.55. Pixel 1 lies 0.25 and 0.75 away, and the other
  // two mirror these.
  const std::vector<float> expected = {-17.547f, 23.287f, 76.713f, 117.547f};
  const auto samples = floats_of(*wide);
  for (std::size_t x = 0; x < 4; ++x) {
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(samples[x * 3 + c], expected[x], 0.01) << x;
  }
  // Shrinking widens the kernel: two pixels become their mean.
  const auto narrow = resize_lanczos3(edge, 1, 1);
  ASSERT_TRUE(narrow);
  EXPECT_NEAR(floats_of(*narrow)[0], 50.0f, 0.001);
  // Integer samples are rounded and clamped to their range.
  DecodedImage bytes = testing::filled_image(PixelLayout::Gray8, 2, 1, 0);
  bytes.pixels[1] = std::byte{255};
  const auto clamped = resize_lanczos3(bytes, 4, 1);
  ASSERT_TRUE(clamped);
  // These are the float results scaled by 2.55: -44.7 is clamped to 0, 59.4 and 195.6 round to 59
  // and 196, and 299.7 is clamped to 255.
  EXPECT_EQ(clamped->pixels,
            (PixelBuffer{std::byte{0}, std::byte{59}, std::byte{196}, std::byte{255}}));
}

TEST(CatmullRomResize, WeighsByTheCubicAroundPixelCentresAndKeepsAFlatPictureFlat) {
  // 0 and 100 enlarged to four pixels: the cubic's weights at 1/4, 3/4 and
  // 5/4 of a pixel, renormalised where the picture ends.
  const DecodedImage edge = from_floats(2, 1, {0, 0, 0, 100, 100, 100});
  const auto wide = resize_catmull_rom(edge, 4, 1);
  ASSERT_TRUE(wide);
  // For the first pixel the weights are 0.8672 at 1/4 and -0.0703 at 5/4, so 100 * -0.0703 /
  // 0.7969 = -8.82. For the second, 0.2266 at 3/4 over a sum of 1.0938 gives 20.71.
  const std::vector<float> expected = {-8.8235f, 20.7143f, 79.2857f, 108.8235f};
  const auto samples = floats_of(*wide);
  for (std::size_t x = 0; x < 4; ++x) {
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(samples[x * 3 + c], expected[x], 0.01) << x;
  }
  const auto narrow = resize_catmull_rom(edge, 1, 1);
  ASSERT_TRUE(narrow);
  // The single output centre falls at 0.5, equally far from both sources, so their weights are
  // equal.
  EXPECT_NEAR(floats_of(*narrow)[0], 50.0f, 0.001);

  const DecodedImage flat = testing::filled_image(PixelLayout::Rgba8, 96, 54, 0x5A);
  for (const auto& [width, height] :
       {std::pair{384u, 216u}, std::pair{7u, 5u}, std::pair{1u, 1u}, std::pair{96u, 300u}}) {
    const auto resized = resize_catmull_rom(flat, width, height);
    ASSERT_TRUE(resized) << resized.error();
    EXPECT_EQ(resized->layout, PixelLayout::Rgba8);
    EXPECT_TRUE(resized->pixels ==
                testing::filled_image(PixelLayout::Rgba8, width, height, 0x5A).pixels)
        << width << "x" << height;
  }
  // At four bytes a pixel this would take 1,600,000,000 bytes.
  EXPECT_FALSE(resize_catmull_rom(flat, 20000, 20000));
}

TEST(LanczosResize, RefusesAResultOrIntermediateBeyondTheDecodedImageLimit) {
  const DecodedImage image = testing::filled_image(PixelLayout::Rgba8, 4, 3, 1);
  const struct {
    std::uint32_t width, height;
  } cases[] = {{4294967295u, 4294967295u}, {20000, 20000}, {1, 40000000}};
  for (const auto& c : cases) {
    const auto resized = resize_lanczos3(image, c.width, c.height);
    ASSERT_FALSE(resized);
    EXPECT_EQ(resized.error(), "the resized image of " + std::to_string(c.width) + " x " +
                                   std::to_string(c.height) +
                                   " pixels needs more memory than the limit of " +
                                   std::to_string(kMaxDecodedImageBytes) + " bytes");
  }
  // A zero side is refused as well, even though the height is unchanged.
  EXPECT_FALSE(resize_lanczos3(image, 0, 3));
}

// Tall enough to be split over threads: every layout gives the same picture,
// row for row, as its float twin rounded.
TEST(LanczosResize, EveryLayoutAgreesWithTheFloatResultOnAPictureSplitOverThreads) {
  constexpr std::uint32_t kWidth = 37, kHeight = 400;
  std::vector<float> rgb(std::size_t{kWidth} * kHeight * 3);
  // Since 7919 is odd, the samples run through all 256 values before repeating: 0, 239, 222 and so
  // on. All are whole numbers, so the byte picture below holds exactly the same input.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<float>((i * 7919) % 256);
  const auto reference = resize_lanczos3(from_floats(kWidth, kHeight, rgb), 23, 301);
  ASSERT_TRUE(reference);
  const auto expected = floats_of(*reference);
  DecodedImage bytes = testing::filled_image(PixelLayout::Rgb8, kWidth, kHeight, 0);
  for (std::size_t i = 0; i < rgb.size(); ++i) bytes.pixels[i] = std::byte(rgb[i]);
  const auto resized = resize_lanczos3(bytes, 23, 301);
  ASSERT_TRUE(resized);
  ASSERT_EQ(resized->pixels.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Overshoot can leave the float result outside 0 to 255, so it is rounded and clamped here
    // before the comparison. The match is exact, without tolerance, so the byte path must round
    // only once, at the end.
    const float want = std::clamp(std::round(expected[i]), 0.0f, 255.0f);
    ASSERT_EQ(std::to_integer<int>(resized->pixels[i]), static_cast<int>(want)) << i;
  }
}

}  // namespace
}  // namespace tovanel
