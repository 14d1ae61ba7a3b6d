// The canvas a GIF decoder will draw on, read from the blocks alone.
#include "imaging/gif_canvas.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tovanel {
namespace {

std::string le16(unsigned value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string screen(unsigned width, unsigned height, char packed = '\0') {
  return "GIF89a" + le16(width) + le16(height) + std::string{packed, '\0', '\0'};
}

// `local_table`: the frame's own colour table of two colours, or none.
std::string frame(unsigned left, unsigned top, unsigned width, unsigned height,
                  const std::string& local_table = "") {
  // Descriptor, colour table, LZW code size, one data sub-block, terminator.
  return "\x2c" + le16(left) + le16(top) + le16(width) + le16(height) +
         (local_table.empty() ? '\0' : '\x80') + local_table +
         std::string("\x02\x02\x44\x01\x00", 5);
}

std::optional<GifCanvas> canvas_of(const std::string& bytes) {
  return gif_canvas(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

TEST(GifCanvas, IsTheScreenGrownToEveryFrame) {
  const std::string comment = std::string(
      "\x21\xfe\x03"
      "abc\x00",
      7);
  const std::string global_table(6, '\x10');  // two colours
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<GifCanvas> canvas;
  };
  const std::vector<Case> cases{
      {"a frame on the screen", screen(8, 6) + frame(0, 0, 8, 6) + ";",
       GifCanvas{8, 6, 1, 8, 6, 2, 48, 8, 6}},
      {"a frame past the screen", screen(8, 6) + frame(4, 5, 8, 6) + ";",
       GifCanvas{12, 11, 1, 12, 11, 2, 48, 8, 6}},
      {"two frames", screen(8, 6) + frame(10, 0, 2, 2) + frame(0, 20, 1, 1) + ";",
       GifCanvas{12, 21, 2, 12, 21, 4, 5, 8, 6}},
      {"colour tables and an extension",
       screen(4, 4, '\x80') + global_table + comment + frame(0, 0, 9, 4, global_table) + ";",
       GifCanvas{9, 4, 1, 9, 4, 2, 36, 4, 4}},
      {"a frame cut off in its data", screen(4, 4) + frame(0, 0, 300, 4).substr(0, 12),
       GifCanvas{300, 4, 1, 300, 4, 0, 0, 4, 4}},
      // Two bytes of 3-bit codes: five codes of at most 4096 pixels each.
      {"a frame larger than its data", screen(4, 4) + frame(0, 0, 300, 300) + ";",
       GifCanvas{300, 300, 1, 300, 300, 2, 20480, 4, 4}},
      {"an unknown block ends the walk", screen(4, 4) + "\x59" + frame(0, 0, 900, 900),
       GifCanvas{4, 4, 0, 0, 0, 0, 0, 4, 4}},
      {"a version decoders do not check", "GIF<7a" + screen(8, 6).substr(6) + frame(4, 5, 8, 6),
       GifCanvas{12, 11, 1, 12, 11, 2, 48, 8, 6}},
      // Any extension but a comment takes its first sub-block as its own,
      // even an empty one, before the decoder looks for the terminator.
      {"an empty first sub-block of a control extension",
       screen(1, 1) + std::string("\x21\xf9\x00\x00", 4) + frame(12999, 12999, 1, 1) + ";",
       GifCanvas{13000, 13000, 1, 13000, 13000, 2, 1, 1, 1}},
      {"an empty comment ends at once",
       screen(1, 1) + std::string("\x21\xfe\x00", 3) + frame(12999, 12999, 1, 1) + ";",
       GifCanvas{13000, 13000, 1, 13000, 13000, 2, 1, 1, 1}},
      {"no screen", "GIF89a\x08", std::nullopt},
      {"no GIF", "PNG\x0d\x0a\x1a\x0a\x00\x00\x00\x00\x00\x00", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(canvas_of(c.bytes), c.canvas) << c.name;
  }
}

TEST(GifDataShortfall, CountsTheFramesDataBeyondTheTrustedScreen) {
  const struct {
    const char* name;
    std::string bytes;
    bool short_of_data;
  } cases[] = {
      {"frames their data fills", screen(8, 6) + frame(0, 0, 8, 6) + ";", false},
      {"an empty frame of the trusted screen's size", screen(4, 4) + frame(0, 0, 2048, 2048),
       false},
      {"an empty frame past it", screen(4, 4) + frame(0, 0, 2049, 2048).substr(0, 11), true},
      {"a frame far larger than its data", screen(4, 4) + frame(0, 0, 4000, 4000) + ";", true},
      {"a pixel far from the corner", screen(4, 4) + frame(3000, 3000, 1, 1) + ";", true},
      // The decoder does not take such a screen at its word: the canvas is the frame.
      {"a huge screen with a small frame", screen(8000, 8000) + frame(0, 0, 1, 1) + ";", false},
      // What the header promises holds: a small frame far off on its screen.
      {"a small frame far off on a large screen",
       screen(6000, 6000) + frame(5800, 5800, 100, 100) + ";", false},
      // The screen's width counts even where the frame has none.
      {"a frame of no width down a screen", screen(1800, 1) + frame(0, 0, 0, 65535) + ";", true},
      {"a frame of one pixel's width", screen(1700, 1) + frame(0, 0, 1, 65535) + ";", true},
  };
  for (const auto& c : cases) {
    const auto canvas = canvas_of(c.bytes);
    ASSERT_TRUE(canvas.has_value()) << c.name;
    const auto shortfall = gif_data_shortfall(*canvas, canvas->width, canvas->height);
    EXPECT_EQ(shortfall.has_value(), c.short_of_data) << c.name;
    if (shortfall) {
      EXPECT_NE(shortfall->find("bytes of image data"), std::string::npos) << *shortfall;
    }
  }
}

// Blocks the walk cannot follow may grow the decoder's canvas past what the
// walk saw: the canvas the decoder reports is held to the same bound.
TEST(GifDataShortfall, HoldsTheDecodersOwnCanvasToTheBound) {
  const auto canvas = canvas_of(screen(1, 1) + "\x59" + frame(12999, 12999, 1, 1) + ";");
  ASSERT_TRUE(canvas.has_value());
  EXPECT_FALSE(gif_data_shortfall(*canvas, canvas->width, canvas->height).has_value());
  EXPECT_TRUE(gif_data_shortfall(*canvas, 13000, 13000).has_value());
  EXPECT_FALSE(gif_data_shortfall(*canvas, 2048, 2048).has_value());
}

}  // namespace
}  // namespace tovanel
