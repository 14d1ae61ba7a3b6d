/*
 * Checks the season stickers from their size through their pictures to their place on the page.
 * Painting is found by comparison: a page with only the frame's background is copied, the stickers
 * are drawn on the copy, and the pixels that differ are theirs. The plain page is also the
 * expected result where nothing may be drawn.
 */
#include "print/print_stickers.hpp"

#include <cstring>

#include <gtest/gtest.h>

#include "print/print_frames.hpp"

namespace tovanel {
namespace {

TEST(PrintStickers, SizeFollowsThePortraitSheet) {
  struct Case {
    const char* paper;
    std::uint32_t size;
  };
  // The expected sizes agree with a twelfth of the portrait width, rounded down: 2480 / 12 gives
  // 206 for A4 and 1205 / 12 gives 100 for kg.
  for (const auto& c : {Case{"l", 87}, {"kg", 100}, {"2l", 125}, {"square", 125}, {"a4", 206}}) {
    const auto paper = page_size_px(c.paper, false);
    EXPECT_EQ(season_sticker_size(paper.width, paper.height), c.size) << c.paper;
    const auto turned = page_size_px(c.paper, true);
    EXPECT_EQ(season_sticker_size(turned.height, turned.width), c.size) << c.paper;
  }
  // A twelfth would be 1000, so an upper limit of 240 applies.
  EXPECT_EQ(season_sticker_size(12000, 12000), 240u);
}

TEST(PrintStickers, EverySeasonRasterises) {
  const auto& art = builtin_season_stickers();
  for (auto svg : {art.spring, art.summer, art.autumn, art.winter}) {
    auto picture = rasterise_sticker(svg, 100);
    ASSERT_TRUE(picture);
    int painted = 0;
    // Reads the alpha bytes alone, so a picture that parsed but came out blank fails.
    for (std::size_t i = 3; i < picture->pixels.size(); i += 4) painted += picture->pixels[i] > 0;
    EXPECT_GT(painted, 500);
  }
  EXPECT_FALSE(rasterise_sticker("not svg", 100));
}

// The box of pixels that the stickers changed, within one corner quadrant.
struct Box {
  // Starts inside out, so that the first changed pixel sets all four sides. x1 and y1 are
  // inclusive.
  std::uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0;
};

TEST(PrintStickers, CornersAndTurnsOnLandscapeA4) {
  const auto size = page_size_px("a4", true);
  ASSERT_EQ(size, (PageSize{3508, 2480}));
  PrintPage plain(size.width, size.height);
  draw_frame_background(plain, "winter", "");
  PrintPage page = plain;
  draw_season_stickers(page, "winter", 2480, 3508);

  std::array<Box, 4> boxes{};  // top-left, top-right, bottom-right, bottom-left
  for (std::uint32_t y = 0; y < size.height; ++y) {
    for (std::uint32_t x = 0; x < size.width; ++x) {
      if (std::memcmp(page.at(x, y), plain.at(x, y), 4) == 0) continue;
      const bool right = x >= size.width / 2;
      const bool bottom = y >= size.height / 2;
      auto& box = boxes[bottom ? (right ? 2 : 3) : (right ? 1 : 0)];
      box.x0 = std::min(box.x0, x), box.y0 = std::min(box.y0, y);
      box.x1 = std::max(box.x1, x), box.y1 = std::max(box.y1, y);
    }
  }
  // The far corners start one sticker before the edge: 3508 - 206 = 3302 and 2480 - 206 = 2274.
  const std::array<std::pair<std::uint32_t, std::uint32_t>, 4> origins = {
      {{0, 0}, {3302, 0}, {3302, 2274}, {0, 2274}}};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(boxes[i].x0, origins[i].first);
    EXPECT_GE(boxes[i].y0, origins[i].second);
    EXPECT_LT(boxes[i].x1, origins[i].first + 206);
    EXPECT_LT(boxes[i].y1, origins[i].second + 206);
    // A corner without a sticker keeps its starting values, which pass the four checks above; this
    // one catches it.
    EXPECT_LT(boxes[i].x0, boxes[i].x1);
  }
  // Top-right is top-left turned 90 degrees clockwise: (x, y) -> (s-1-y, x).
  int differing = 0;
  for (std::uint32_t y = 0; y < 206; ++y) {
    for (std::uint32_t x = 0; x < 206; ++x) {
      // With s = 206, (0, 0) is compared with (3507, 0) and (205, 0) with (3507, 205).
      differing += std::memcmp(page.at(x, y), page.at(3302 + 205 - y, x), 4) != 0;
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST(PrintStickers, OtherFramesAndBrokenArtLeaveThePage) {
  PrintPage plain(1205, 1795);
  draw_frame_background(plain, "spring", "");
  // The season's name is matched with its case, so "Spring" draws nothing.
  for (const char* frame : {"classic", "Spring", ""}) {
    PrintPage page = plain;
    draw_season_stickers(page, frame, 1205, 1795);
    EXPECT_EQ(page.pixels, plain.pixels) << frame;
  }
  PrintPage page = plain;
  draw_season_stickers(page, "spring", 1205, 1795, StickerArt{"<svg", "", "", ""});
  EXPECT_EQ(page.pixels, plain.pixels);
}

}  // namespace
}  // namespace tovanel
