// A tiled HEIC, as phones save their photos, decoded with and without
// threads for its tiles.
#include <gtest/gtest.h>

#include "imaging/heic_decoder.hpp"
#include "imaging/image_decoding.hpp"
#include "support/temp_dir.hpp"
#include "support/tiled_heic.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;

DecodedImage gradient(std::uint32_t width, std::uint32_t height) {
  DecodedImage image;
  image.width = width;
  image.height = height;
  image.layout = PixelLayout::Rgb8;
  image.pixels.resize(std::size_t{width} * height * 3);
  auto* p = reinterpret_cast<std::uint8_t*>(image.pixels.data());
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x, p += 3) {
      p[0] = static_cast<std::uint8_t>(x * 255 / width);
      p[1] = static_cast<std::uint8_t>(y * 255 / height);
      p[2] = static_cast<std::uint8_t>((x + y) % 256);
    }
  }
  return image;
}

TEST(HeicTiles, ATiledPhotoDecodesTheSameOnOneThreadAndOnSeveral) {
  testing::TempDir dir;
  const fs::path heic = dir.path() / "tiled.heic";
  // Three columns and two rows of tiles, the last ones cut by the picture's edge.
  const DecodedImage source = gradient(1100, 600);
  ASSERT_TRUE(testing::write_tiled_heic(source, heic));

  const auto alone = decode_heic(heic, 1);
  ASSERT_TRUE(alone) << alone.error().message;
  EXPECT_EQ(alone->width, 1100u);
  EXPECT_EQ(alone->height, 600u);
  // The tiles are where the picture has them: lossy, but close.
  const auto* decoded = reinterpret_cast<const std::uint8_t*>(alone->pixels.data());
  const auto* original = reinterpret_cast<const std::uint8_t*>(source.pixels.data());
  for (const auto& [x, y] : {std::pair{10u, 10u}, {600u, 300u}, {1090u, 590u}, {520u, 515u}}) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(decoded[(std::size_t{y} * 1100 + x) * 4 + c],
                  original[(std::size_t{y} * 1100 + x) * 3 + c], 12)
          << x << "," << y << " channel " << c;
    }
  }
  for (const unsigned threads : {2u, 4u, 8u}) {
    SCOPED_TRACE(threads);
    const auto spread = decode_image_file_on(heic, threads);
    ASSERT_TRUE(spread) << spread.error().message;
    EXPECT_EQ(spread->width, alone->width);
    EXPECT_EQ(spread->height, alone->height);
    EXPECT_TRUE(spread->pixels == alone->pixels);
  }
}

}  // namespace
}  // namespace tovanel
