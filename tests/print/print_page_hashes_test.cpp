// The 300 dpi pages of a table of prints, each held to the SHA-256 of its
// pixels as the renderer made them when the table was written: every frame,
// every paper in both orientations, each colour filter, the vignette, cut
// corners and ids outside the catalogue. A change anywhere on the way from
// the request to the page that moves one byte shows here.
#include <cstring>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/sha256.hpp"
#include "print/print_render.hpp"

namespace tovanel {
namespace {

// A photo whose every pixel differs from its neighbours, so that the fit,
// the window and the filters each leave their mark.
DecodedImage pattern_photo() {
  DecodedImage photo;
  photo.width = 160;
  photo.height = 120;
  photo.layout = PixelLayout::Rgb8;
  photo.pixels.resize(std::size_t{photo.width} * photo.height * 3);
  std::size_t i = 0;
  for (std::uint32_t y = 0; y < photo.height; ++y) {
    for (std::uint32_t x = 0; x < photo.width; ++x) {
      photo.pixels[i++] = std::byte(x * 255 / (photo.width - 1));
      photo.pixels[i++] = std::byte(y * 255 / (photo.height - 1));
      photo.pixels[i++] = std::byte((x ^ y) * 7);
    }
  }
  return photo;
}

struct Case {
  const char* frame;
  const char* paper;
  bool landscape;
  float thickness_mm;
  float inner_margin_mm;
  const char* colour;
  std::uint32_t corner_radius;
  const char* filter;
  float vignette;
  const char* sha256;  // of the page's RGBA rows, the first 16 hex digits
};

// clang-format off
constexpr Case kCases[] = {
    {"classic", "kg", false, 3, 2, "#ffffff", 0, "none", 0, "7d9e934349e0d0b6"},
    {"museum", "2l", true, 5, 1, "#ffffff", 0, "bw", 0, "5aad9c9d0ced699d"},
    {"modern", "a4", false, 0, 0, "#1a1a1a", 0, "bw_drama", 0, "2dfc61573487b796"},
    {"minimal", "l", true, 10, 10, "#ffffff", 0, "vintage", 30, "6320c8742870d485"},
    {"polaroid", "kg", false, 30, 9, "#ffffff", 40, "portra", 0, "09565e5258ee1ea3"},
    {"film_strip", "square", false, 3, 2, "#ffffff", 0, "kodak_gold", 0, "381291b29b745367"},
    {"kraft", "l", false, 2, 2, "#ffffff", 0, "fuji_pro", 0, "89845436d48730dd"},
    {"spring", "kg", false, 3, 2, "#ffffff", 0, "velvia", 0, "814dd921cb76dfd5"},
    {"autumn", "l", true, 3, 2, "#ffffff", 0, "airy", 0, "8f16120a446f3a37"},
    {"winter", "square", false, 4, 1, "#ffffff", 0, "moody", 0, "17c82751feb13064"},
    {"double_mat", "2l", false, 3, 2, "#ffffff", 0, "dramatic", 0, "729847ee363b67ac"},
    {"gold_ornate", "l", false, 3, 2, "#ffffff", 0, "fade", 0, "56cedfbda5e7ef90"},
    {"silver", "kg", true, 3, 2, "#ffffff", 0, "none", 60, "41e5f6fd23a639e3"},
    {"wood", "l", false, 6, 3, "#ffffff", 12, "none", 0, "9c5305ffad51f5aa"},
    {"vintage_paper", "square", false, 3, 2, "#ffffff", 0, "none", 0, "970eeec9d2e1d65b"},
    {"summer", "l", true, 3, 2, "#ffffff", 0, "none", 0, "2b7f81006bd4d000"},
    {"watercolor", "kg", false, 3, 2, "#c8a87a", 0, "none", 0, "f36502242aecd79b"},
    {"glass", "l", false, 3, 2, "#ffffff", 0, "none", 0, "522294a304d16515"},
    {"neon", "square", false, 3, 2, "#ffffff", 0, "none", 0, "4ec54ac3708e194f"},
    {"rainbow", "l", false, 3, 2, "#ffffff", 0, "none", 0, "74d586964ebb2b43"},
    {"lace", "kg", false, 3, 2, "#ffffff", 0, "none", 0, "db7284b8c73ac643"},
    {"blueprint", "l", true, 3, 2, "#ffffff", 0, "none", 0, "8f8c602168653e76"},
    {"fancy", "A4", false, 3, 2, "#ffffff", 0, "none", 0, "b7fd174aa6afb6bd"},
    {"classic", "l", false, 1, 1, "#ffffff", 5000, "unknown", 0, "56493b113831fc11"},
};
// clang-format on

TEST(PrintPageHashes, EachPrintOfTheTableKeepsItsPixels) {
  const DecodedImage photo = pattern_photo();
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.frame) + " on " + c.paper + (c.landscape ? " landscape" : ""));
    PrintConfig config;
    config.frame_id = c.frame;
    config.filter_id = c.filter;
    config.vignette_intensity = c.vignette;
    config.border = {c.thickness_mm, c.colour, c.inner_margin_mm, c.corner_radius};
    config.paper_size_id = c.paper;
    config.landscape = c.landscape;
    auto page = compose_print_page(photo, config);
    ASSERT_TRUE(page) << page.error();
    const std::string_view bytes(reinterpret_cast<const char*>(page->pixels.data()),
                                 page->pixels.size());
    EXPECT_EQ(sha256_hex(bytes).substr(0, 16), c.sha256);
  }
}

}  // namespace
}  // namespace tovanel
