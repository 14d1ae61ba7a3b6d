/*
 * Builds one-row pictures from typed samples, converts them and compares the resulting bytes with
 * values worked out by hand. Narrowing to 8 bits is checked alone first, then as part of the RGB
 * and RGBA conversions, which take deeper layouts too.
 */
#include "imaging/pixel_conversion.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace tovanel {
namespace {

// The sample count must be a multiple of the layout's channels, since the width comes from an
// integer division, and T must be as wide as the layout's channel.
template <class T>
DecodedImage one_row(PixelLayout layout, std::vector<T> samples) {
  DecodedImage image;
  image.layout = layout;
  image.width = static_cast<std::uint32_t>(samples.size() / channel_count(layout));
  image.height = 1;
  image.pixels.resize(samples.size() * sizeof(T));
  std::memcpy(image.pixels.data(), samples.data(), image.pixels.size());
  return image;
}

std::vector<int> bytes_of(const DecodedImage& image) {
  std::vector<int> out;
  for (const std::byte b : image.pixels) out.push_back(std::to_integer<int>(b));
  return out;
}

TEST(PixelConversion, NarrowsSixteenBitAndFloatSamplesToEightBits) {
  const auto sixteen = narrow_to_8_bits(
      one_row<std::uint16_t>(PixelLayout::GrayAlpha16, {0, 65535, 128, 129, 257 * 7, 32768}));
  EXPECT_EQ(sixteen.layout, PixelLayout::GrayAlpha8);
  // Narrowing divides by 257 and rounds: 128 / 257 is 0.498 and gives 0, 129 / 257 is 0.502 and
  // gives 1, and 32768 gives 128.
  EXPECT_EQ(bytes_of(sixteen), (std::vector<int>{0, 255, 0, 1, 7, 128}));
  const auto floats = narrow_to_8_bits(
      one_row<float>(PixelLayout::Rgb32F,
                     {-0.5f, 0.5f, 2.0f, 1.0f, 0.0f, std::numeric_limits<float>::quiet_NaN()}));
  EXPECT_EQ(floats.layout, PixelLayout::Rgb8);
  // Floats are limited to 0..1 and scaled by 255, so 0.5 becomes 127.5 and rounds up to 128, while
  // NaN ends as 0.
  EXPECT_EQ(bytes_of(floats), (std::vector<int>{0, 128, 255, 255, 0, 0}));
  const auto eight = one_row<std::uint8_t>(PixelLayout::Rgba8, {1, 2, 3, 4});
  EXPECT_TRUE(narrow_to_8_bits(eight).pixels == eight.pixels);
}

TEST(PixelConversion, RgbSpreadsGreyAndDropsAlphaRgbaKeepsOrFillsIt) {
  const auto grey = one_row<std::uint8_t>(PixelLayout::GrayAlpha8, {10, 0, 200, 128});
  EXPECT_EQ(to_rgb8(grey).layout, PixelLayout::Rgb8);
  EXPECT_EQ(bytes_of(to_rgb8(grey)), (std::vector<int>{10, 10, 10, 200, 200, 200}));
  EXPECT_EQ(bytes_of(to_rgba8(grey)), (std::vector<int>{10, 10, 10, 0, 200, 200, 200, 128}));
  const auto rgba = one_row<std::uint16_t>(PixelLayout::Rgba16, {65535, 0, 257, 0});
  EXPECT_EQ(bytes_of(to_rgb8(rgba)), (std::vector<int>{255, 0, 1}));
  EXPECT_EQ(bytes_of(to_rgba8(rgba)), (std::vector<int>{255, 0, 1, 0}));
  const auto rgb = one_row<std::uint8_t>(PixelLayout::Rgb8, {1, 2, 3});
  EXPECT_EQ(to_rgba8(rgb).layout, PixelLayout::Rgba8);
  EXPECT_EQ(bytes_of(to_rgba8(rgb)), (std::vector<int>{1, 2, 3, 255}));
  EXPECT_EQ(bytes_of(to_rgba8(one_row<std::uint8_t>(PixelLayout::Gray8, {9}))),
            (std::vector<int>{9, 9, 9, 255}));
}

}  // namespace
}  // namespace tovanel
