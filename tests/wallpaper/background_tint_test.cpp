// The background tint and "over" compositing on RGBA buffers.
#include "wallpaper/background_tint.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "support/test_images.hpp"

namespace tovanel {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

DecodedImage filled(std::uint32_t width, std::uint32_t height, Pixel pixel) {
  return testing::filled_image(PixelLayout::Rgba8, width, height, pixel);
}

Pixel at(const DecodedImage& image, std::uint32_t x, std::uint32_t y) {
  return testing::pixel_at<4>(image, x, y);
}

TEST(BackgroundTint, SinglePrecisionTruncated) {
  // The last two would come out 113 and 148 in double precision.
  const std::pair<Pixel, Pixel> cases[] = {
      {{255, 255, 255, 255}, {162, 162, 164, 255}},
      {{0, 0, 0, 255}, {3, 3, 5, 255}},
      {{178, 178, 178, 255}, {114, 114, 116, 255}},
      {{255, 255, 255, 85}, {95, 97, 99, 149}},
  };
  for (const auto& [before, after] : cases) {
    DecodedImage image = filled(2, 1, before);
    apply_background_tint(image);
    EXPECT_EQ(at(image, 0, 0), after) << int(before[0]) << "/" << int(before[3]);
    EXPECT_EQ(at(image, 1, 0), after);
  }
}

// The formula itself, pixel by pixel, against which any faster form is held.
Pixel tinted(Pixel p) {
  const float t = 96.0f / 255.0f;
  const float tint[3] = {8.0f / 255.0f, 10.0f / 255.0f, 14.0f / 255.0f};
  const float a = p[3] / 255.0f;
  const float o = a + t - a * t;
  const auto cut = [](float v) {
    return static_cast<std::uint8_t>(std::clamp(std::trunc(v), 0.0f, 255.0f));
  };
  Pixel out;
  for (int c = 0; c < 3; ++c)
    out[c] = cut((p[c] / 255.0f * a * (1.0f - t) + tint[c] * t) / o * 255.0f);
  out[3] = cut(o * 255.0f);
  return out;
}

TEST(BackgroundTint, EveryValueAndOpacityAsTheFormulaGives) {
  // Row = opacity, column = colour value (blue runs the other way), so every
  // pair of value and opacity occurs, over enough rows to be split up.
  DecodedImage image = filled(256, 256, {0, 0, 0, 0});
  for (std::uint32_t y = 0; y < 256; ++y) {
    for (std::uint32_t x = 0; x < 256; ++x) {
      std::byte* p = image.pixels.data() + (std::size_t{y} * 256 + x) * 4;
      p[0] = p[1] = std::byte(x);
      p[2] = std::byte(255 - x);
      p[3] = std::byte(y);
    }
  }
  const DecodedImage before = image;
  apply_background_tint(image);
  int wrong = 0;
  for (std::uint32_t y = 0; y < 256; ++y) {
    for (std::uint32_t x = 0; x < 256; ++x) {
      if (at(image, x, y) != tinted(at(before, x, y)) && ++wrong <= 5) {
        ADD_FAILURE() << "value " << x << " opacity " << y;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(BackgroundTint, OverReplacesBlendsAndClips) {
  DecodedImage background = filled(4, 3, {10, 20, 30, 255});
  DecodedImage top = filled(2, 2, {200, 100, 50, 255});
  // The right column is transparent, so the background shows there.
  for (std::uint32_t y = 0; y < 2; ++y) top.pixels[(y * 2 + 1) * 4 + 3] = std::byte{0};
  composite_over(background, top, 1, 1);
  EXPECT_EQ(at(background, 0, 0), (Pixel{10, 20, 30, 255}));
  EXPECT_EQ(at(background, 1, 1), (Pixel{200, 100, 50, 255}));
  EXPECT_EQ(at(background, 1, 2), (Pixel{200, 100, 50, 255}));
  EXPECT_EQ(at(background, 2, 1), (Pixel{10, 20, 30, 255}));

  DecodedImage half = filled(1, 1, {210, 120, 230, 128});
  composite_over(background, half, 3, 0);
  const Pixel blended = at(background, 3, 0);
  EXPECT_EQ(blended[3], 255);
  EXPECT_NEAR(blended[0], (210 * 128 + 10 * 127) / 255.0, 1);
  EXPECT_NEAR(blended[2], (230 * 128 + 30 * 127) / 255.0, 1);

  // Off the edges: only the overlap is drawn.
  composite_over(background, filled(3, 3, {1, 2, 3, 255}), -2, 2);
  EXPECT_EQ(at(background, 0, 2), (Pixel{1, 2, 3, 255}));
  EXPECT_EQ(at(background, 1, 2), (Pixel{200, 100, 50, 255}));

  // An RGB picture is opaque: it replaces, alpha included, and is clipped too.
  DecodedImage see_through = filled(3, 2, {10, 20, 30, 40});
  DecodedImage rgb;
  rgb.width = 2;
  rgb.height = 2;
  rgb.layout = PixelLayout::Rgb8;
  for (int i = 0; i < 4; ++i) {
    for (std::uint8_t v : {std::uint8_t(100 + i), std::uint8_t(150), std::uint8_t(200)}) {
      rgb.pixels.push_back(std::byte{v});
    }
  }
  composite_over(see_through, rgb, 2, 0);
  EXPECT_EQ(at(see_through, 1, 0), (Pixel{10, 20, 30, 40}));
  EXPECT_EQ(at(see_through, 2, 0), (Pixel{100, 150, 200, 255}));
  EXPECT_EQ(at(see_through, 2, 1), (Pixel{102, 150, 200, 255}));
}

// Tall enough to be split over threads, and cut off at the top and bottom:
// every row of the picture is the same, so every drawn row must be too.
TEST(BackgroundTint, OverDrawsEveryRowOfATallPicture) {
  for (const auto& [top_row, first_drawn, end_drawn] :
       {std::array<std::int64_t, 3>{-50, 0, 600}, {200, 200, 600}, {-690, 0, 10}}) {
    SCOPED_TRACE(top_row);
    DecodedImage background = filled(8, 600, {10, 20, 30, 255});
    DecodedImage top = filled(6, 700, {200, 100, 50, 255});
    for (std::uint32_t y = 0; y < top.height; ++y) {
      top.pixels[(y * 6 + 2) * 4 + 3] = std::byte{0};
      top.pixels[(y * 6 + 4) * 4 + 3] = std::byte{128};
    }
    composite_over(background, top, 1, top_row);
    const Pixel expected[8] = {{10, 20, 30, 255},   {200, 100, 50, 255},
                               {200, 100, 50, 255}, {10, 20, 30, 255},
                               {200, 100, 50, 255}, at(background, 5, first_drawn),
                               {200, 100, 50, 255}, {10, 20, 30, 255}};
    EXPECT_NE(expected[5], (Pixel{10, 20, 30, 255}));
    for (std::uint32_t y = 0; y < background.height; ++y) {
      const bool drawn = y >= first_drawn && y < end_drawn;
      for (std::uint32_t x = 0; x < 8; ++x) {
        ASSERT_EQ(at(background, x, y), drawn ? expected[x] : (Pixel{10, 20, 30, 255}))
            << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace tovanel
