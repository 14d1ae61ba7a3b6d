/*
 * Checks the block shrink against a slow reference that averages one output sample at a time. The
 * same numbered picture goes to shrink_by_blocks and to block_means, and layout, size and samples
 * of the two results must agree. The cases vary the layout, the block and the number of output
 * rows. A second test holds the arguments that must give no picture.
 */
#include "imaging/block_shrink.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/test_images.hpp"

namespace tovanel {
namespace {

// Steps of 37 set neighbouring indices apart, and index / 7 keeps the pattern from repeating every
// 256: index 0 gives 0 and index 256 gives 36. A sample read from the wrong place is so likely to
// change a mean.
DecodedImage numbered(PixelLayout layout, std::uint32_t width, std::uint32_t height) {
  return testing::image_of(layout, width, height, [](const testing::SamplePlace& place) {
    return (place.index * 37 + place.index / 7) % 256;
  });
}

// Each output sample the rounded mean of its block, worked out sample by sample.
std::vector<std::uint8_t> block_means(const DecodedImage& image, std::uint32_t block) {
  const std::size_t channels = channel_count(image.layout);
  // Whole blocks only: a width of 9 by 2 gives 4 columns, and the ninth source column goes into no
  // mean.
  const std::uint32_t w = image.width / block;
  const std::uint32_t h = image.height / block;
  std::vector<std::uint8_t> out;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      for (std::size_t c = 0; c < channels; ++c) {
        unsigned sum = 0;
        for (std::uint32_t dy = 0; dy < block; ++dy) {
          for (std::uint32_t dx = 0; dx < block; ++dx) {
            // Widening y first makes the whole index std::size_t arithmetic. For the 9 wide gray
            // picture by 2, x = 3, y = 1, dx = 0, dy = 1 is (3 * 9 + 6) * 1 + 0 = 33.
            const std::size_t at =
                ((std::size_t{y} * block + dy) * image.width + x * block + dx) * channels + c;
            sum += std::to_integer<unsigned>(image.pixels[at]);
          }
        }
        // Adding half the block's area before the division rounds halves up: by 2, a sum of 10
        // gives (10 + 2) / 4 = 3 for a mean of 2.5. By 1, nothing is added and the sample stays as
        // it was.
        out.push_back(static_cast<std::uint8_t>((sum + block * block / 2) / (block * block)));
      }
    }
  }
  return out;
}

TEST(BlockShrink, EachSampleIsItsBlocksRoundedMeanOnEveryThread) {
  // 300 output rows or more: split over threads; 31 x 21 by 3 leaves a
  // column and a row out.
  const struct {
    PixelLayout layout;
    std::uint32_t width, height, block;
  } cases[] = {{PixelLayout::Rgb8, 31, 21, 3},
               {PixelLayout::Rgba8, 64, 1200, 4},
               {PixelLayout::Gray8, 9, 700, 2},
               {PixelLayout::GrayAlpha8, 5, 5, 5},
               {PixelLayout::Rgb8, 7, 4, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " by " << c.block);
    const DecodedImage image = numbered(c.layout, c.width, c.height);
    const auto shrunk = shrink_by_blocks(image, c.block);
    ASSERT_TRUE(shrunk) << shrunk.error();
    EXPECT_EQ(shrunk->layout, c.layout);
    EXPECT_EQ(shrunk->width, c.width / c.block);
    EXPECT_EQ(shrunk->height, c.height / c.block);
    const auto want = block_means(image, c.block);
    // The loop below indexes both by want's size, so a shorter result has to stop the case here.
    ASSERT_EQ(shrunk->pixels.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(std::to_integer<int>(shrunk->pixels[i]), want[i]) << i;
    }
  }
}

// One cause each: a block of zero, a block taller than the picture's 2 rows, and 16-bit samples,
// though 8 x 8 divides evenly by 2.
TEST(BlockShrink, RefusesWhatItCannotShrink) {
  EXPECT_FALSE(shrink_by_blocks(numbered(PixelLayout::Rgb8, 4, 4), 0));
  EXPECT_FALSE(shrink_by_blocks(numbered(PixelLayout::Rgb8, 4, 2), 3));
  EXPECT_FALSE(shrink_by_blocks(numbered(PixelLayout::Rgb16, 8, 8), 2));
}

}  // namespace
}  // namespace tovanel
