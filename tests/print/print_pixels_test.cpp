/*
 * Checks the steps of a print one by one against exact pixels: paper size and frame insets, colour
 * parsing, frame painting, and the filter, vignette and grain effects. Small helpers build flat or
 * pseudo-random pages and read single RGBA pixels back, so an expected value can be worked out by
 * hand. Frames are painted on the 1205 by 1795 page of "kg" paper, since the probe coordinates
 * depend on that size. One test also runs the three effects as whole-page steps and again row by
 * row, and wants identical bytes from both.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "print/print_filters.hpp"
#include "print/print_frames.hpp"
#include "print/print_page.hpp"

namespace tovanel {
namespace {

PrintPage solid(std::uint32_t w, std::uint32_t h, Rgba colour) {
  PrintPage page(w, h);
  fill_image(page, colour);
  return page;
}

// Returns a copy, so the result stays valid when the page is a temporary, as with the filter calls
// below. x and y must lie inside the page.
Rgba pixel(const PrintPage& page, std::uint32_t x, std::uint32_t y) {
  Rgba out;
  std::memcpy(out.data(), page.at(x, y), 4);
  return out;
}

// Sets only the fields that geometry depends on; the rest of the config keeps its defaults.
PrintConfig config_for(std::string frame, std::string paper, float thickness, float margin,
                       bool landscape = false) {
  PrintConfig config;
  config.frame_id = std::move(frame);
  config.paper_size_id = std::move(paper);
  config.border.thickness_mm = thickness;
  config.border.inner_margin_mm = margin;
  config.landscape = landscape;
  return config;
}

TEST(PrintGeometry, PageAndWindow) {
  // Insets start with the top, have the bottom third and the two sides second and fourth; the
  // window is x, y, width, height. For classic on kg the insets of 69 leave 1205 - 138 = 1067 by
  // 1795 - 138 = 1657.
  struct Case {
    PrintConfig config;
    FrameInsets insets;
    PhotoWindow window;
  };
  // The rows cover the edge cases too. Negative millimetres count as zero, leaving classic its own
  // 10 px. Wood on l has insets of 2 x 630 = 1260, wider than the 1051 px page, so the window
  // width stops at 1 while the height is 1500 - 1260 = 240. Minimal ignores its border values.
  // Paper ids are case-sensitive: "A4" gets the kg size, not the a4 one.
  const Case cases[] = {
      {config_for("classic", "kg", 3, 2), {69, 69, 69, 69}, {69, 69, 1067, 1657}},
      {config_for("polaroid", "kg", 30, 9), {94, 94, 472, 94}, {94, 94, 1017, 1229}},
      {config_for("film_strip", "a4", 3, 2), {0, 83, 0, 83}, {83, 0, 2314, 3508}},
      {config_for("wood", "l", 30, 20), {630, 630, 630, 630}, {630, 630, 1, 240}},
      {config_for("classic", "kg", -3, -2), {10, 10, 10, 10}, {10, 10, 1185, 1775}},
      {config_for("minimal", "l", 10, 10, true), {0, 0, 0, 0}, {0, 0, 1500, 1051}},
      {config_for("unknown", "A4", 0, 0), {0, 0, 0, 0}, {0, 0, 1205, 1795}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config.frame_id + " on " + c.config.paper_size_id);
    const auto insets = print_frame_insets(c.config);
    EXPECT_EQ(insets, c.insets);
    const auto page = page_size_px(c.config.paper_size_id, c.config.landscape);
    EXPECT_EQ(photo_window(page, insets), c.window);
  }
  EXPECT_EQ(page_size_px("l", true), (PageSize{1500, 1051}));
  // A NaN thickness must not spoil the sum, and a huge margin must saturate at the largest 32-bit
  // value instead of wrapping round to a small inset.
  EXPECT_EQ(print_frame_insets(config_for("neon", "kg", std::nanf(""), 1e30f)).top, 4294967295u);
}

TEST(PrintGeometry, OverlayBlendIsStraightSourceOver) {
  auto page = solid(3, 1, {0, 0, 255, 255});
  PrintPage picture(2, 1);
  std::memcpy(picture.at(0, 0), Rgba{255, 0, 0, 128}.data(), 4);
  std::memcpy(picture.at(1, 0), Rgba{255, 0, 0, 0}.data(), 4);
  // With alpha 128 over opaque blue, red gives 128 and blue keeps 255 - 128 = 127. A picture pixel
  // with alpha 0 leaves the page as it was.
  overlay_blend(page, picture, 0, 0);
  // a = 1 + fa - fa comes out just below 1 in single precision.
  EXPECT_EQ(pixel(page, 0, 0), (Rgba{128, 0, 127, 254}));
  EXPECT_EQ(pixel(page, 1, 0), (Rgba{0, 0, 255, 255}));
  // At offset (2, -1) only the picture's pixel (0, 1) lands on the 3 by 1 page; the other three
  // fall outside and must not be written.
  overlay_blend(page, solid(2, 2, {1, 2, 3, 255}), 2, -1);  // clipped
  EXPECT_EQ(pixel(page, 2, 0), (Rgba{1, 2, 3, 255}));
}

TEST(PrintGeometry, CornerCut) {
  const Rgba grey = {9, 9, 9, 255};
  auto page = solid(20, 10, grey);
  cut_page_corners(page, 0);
  EXPECT_EQ(page.pixels, solid(20, 10, grey).pixels);

  cut_page_corners(page, 3);
  // Radius 3 clears five pixels per corner, three along each edge with the corner itself shared,
  // so 4 x 5 = 20. The total catches stray pixels that the list of coordinates below would miss.
  int cleared = 0;
  for (std::uint32_t y = 0; y < 10; ++y) {
    for (std::uint32_t x = 0; x < 20; ++x) cleared += pixel(page, x, y)[3] == 0 ? 1 : 0;
  }
  EXPECT_EQ(cleared, 20);
  // The whole top left corner, then the matching ends of the bottom right one, which shows that
  // the cut is mirrored. Cleared pixels lose their colour as well as their alpha.
  for (auto [x, y] : {std::pair{0u, 0u},
                      {1u, 0u},
                      {2u, 0u},
                      {0u, 1u},
                      {0u, 2u},
                      {19u, 9u},
                      {17u, 9u},
                      {19u, 7u}}) {
    EXPECT_EQ(pixel(page, x, y), (Rgba{0, 0, 0, 0})) << x << "," << y;
  }
  EXPECT_EQ(pixel(page, 1, 1), grey);

  auto tiny = solid(4, 2, grey);
  cut_page_corners(tiny, 4000);  // larger than the page: stays inside it
  EXPECT_EQ(pixel(tiny, 0, 0)[3], 0);
}

TEST(PrintFrames, ParseHexColor) {
  // The digits are read as one number, not as CSS shorthand: "#abc" is 0x000abc, so 0, 10, 188.
  // Repeated leading # signs and a single plus are accepted, and only the low 24 bits count, so
  // "#ff000000" is black. Text that is no such number, or one above 32 bits, gives white; alpha is
  // 255 throughout.
  const std::pair<const char*, Rgba> cases[] = {
      {"#abc", {0, 10, 188, 255}},          {"##00ff00", {0, 255, 0, 255}},
      {"#+ff", {0, 0, 255, 255}},           {"#ff000000", {0, 0, 0, 255}},
      {"#ff0000", {255, 0, 0, 255}},        {"red", {255, 255, 255, 255}},
      {"", {255, 255, 255, 255}},           {"0xff", {255, 255, 255, 255}},
      {" ff", {255, 255, 255, 255}},        {"-1", {255, 255, 255, 255}},
      {"#1ffffffff", {255, 255, 255, 255}}, {"#++ff", {255, 255, 255, 255}},
  };
  for (const auto& [text, colour] : cases) EXPECT_EQ(parse_hex_color(text), colour) << text;
}

TEST(PrintFrames, Probes) {
  struct Probe {
    const char* frame;
    std::uint32_t x, y;
    Rgba colour;
  };
  // Probes sit in pairs on both sides of a boundary, so a band one pixel too wide or narrow fails.
  // Museum, for example, changes colour between x = 11 and x = 12, and kraft repeats its two-pixel
  // lines every 8 rows, at 0, 1, 8 and 9. An id in the wrong case, "Classic", gets no frame drawn.
  const Probe probes[] = {
      {"lace", 0, 0, {200, 150, 120, 100}},
      {"lace", 1, 0, {255, 252, 245, 255}},
      {"neon", 0, 0, {0, 220, 255, 200}},
      {"neon", 1204, 1794, {0, 220, 255, 200}},
      {"neon", 3, 3, {0, 130, 255, 80}},
      {"neon", 4, 4, {10, 10, 18, 255}},
      {"museum", 0, 50, {110, 75, 40, 255}},
      {"museum", 11, 50, {110, 75, 40, 255}},
      {"museum", 12, 50, {130, 90, 50, 255}},
      {"museum", 23, 50, {130, 90, 50, 255}},
      {"museum", 30, 30, {255, 255, 255, 255}},
      {"museum", 29, 40, {110, 75, 40, 255}},
      {"kraft", 5, 0, {204, 176, 142, 255}},
      {"kraft", 5, 1, {204, 176, 142, 255}},
      {"kraft", 5, 8, {204, 176, 142, 255}},
      {"kraft", 5, 9, {204, 176, 142, 255}},
      {"kraft", 5, 2, {212, 184, 150, 255}},
      {"kraft", 5, 7, {212, 184, 150, 255}},
      {"blueprint", 0, 0, {74, 159, 212, 255}},
      {"blueprint", 1, 1, {74, 159, 212, 255}},
      {"blueprint", 20, 20, {74, 100, 160, 255}},
      {"blueprint", 21, 21, {26, 58, 92, 255}},
      {"rainbow", 0, 0, {255, 0, 0, 255}},
      {"rainbow", 18, 18, {255, 255, 255, 255}},
      {"gold_ornate", 0, 0, {231, 165, 11, 255}},
      {"silver", 0, 0, {232, 232, 232, 255}},
      {"wood", 0, 0, {168, 138, 88, 255}},
      {"classic", 9, 9, {200, 168, 122, 255}},
      {"classic", 10, 10, {255, 255, 255, 255}},
      {"glass", 5, 5, {200, 220, 240, 200}},
      // The banded frames' bands are as wide as their extra insets.
      {"double_mat", 39, 39, {44, 44, 44, 255}},
      {"double_mat", 40, 40, {245, 240, 232, 255}},
      {"gold_ornate", 40, 40, {255, 249, 238, 255}},
      {"silver", 36, 36, {255, 255, 255, 255}},
      {"wood", 40, 40, {255, 255, 255, 255}},
      {"", 0, 0, {255, 255, 255, 255}},
      {"Classic", 0, 0, {255, 255, 255, 255}},
  };
  for (const auto& probe : probes) {
    PrintPage page(1205, 1795);
    draw_frame_background(page, probe.frame, "#ffffff");
    EXPECT_EQ(pixel(page, probe.x, probe.y), probe.colour)
        << probe.frame << " at " << probe.x << "," << probe.y;
  }
  // Walks row 600 from the left edge and wants each band pixel to differ from the mat in the
  // page's middle. The probes above only show where the mat begins; this shows that the band has
  // no gap before it.
  for (const auto& [frame, last_band_pixel] :
       {std::pair{"gold_ornate", 39u}, std::pair{"silver", 35u}, std::pair{"wood", 39u}}) {
    PrintPage banded(1205, 1795);
    draw_frame_background(banded, frame, "#ffffff");
    const Rgba mat = pixel(banded, 600, 600);
    for (std::uint32_t x = 0; x <= last_band_pixel; ++x) {
      EXPECT_NE(pixel(banded, x, 600), mat) << frame << " band at " << x;
    }
  }
  PrintPage page(1205, 1795);
  // Red instead of white, to show that this frame takes its ground from the colour passed in.
  draw_frame_background(page, "watercolor", "#ff0000");
  EXPECT_EQ(pixel(page, 600, 600), (Rgba{255, 0, 0, 255}));
}

TEST(PrintFrames, FilmHolesOnKg) {
  PrintPage page(1205, 1795);
  draw_frame_background(page, "film_strip", "");
  punch_film_holes(page);
  const Rgba hole = {220, 220, 220, 255};
  int left_holes = 0;
  // Counts holes by their top edges in column 21: a hole pixel with none directly above it.
  // Starting at 1 keeps y - 1 from wrapping.
  for (std::uint32_t y = 1; y < page.height; ++y) {
    if (pixel(page, 21, y) == hole && pixel(page, 21, y - 1) != hole) ++left_holes;
  }
  EXPECT_EQ(left_holes, 14);
  // A hole covers x 21 to 61 and y 119 to 159, 41 px each way; the four checks after these two lie
  // one pixel outside.
  EXPECT_EQ(pixel(page, 21, 119), hole);
  EXPECT_EQ(pixel(page, 61, 159), hole);
  EXPECT_NE(pixel(page, 20, 119), hole);
  EXPECT_NE(pixel(page, 62, 119), hole);
  EXPECT_NE(pixel(page, 21, 118), hole);
  EXPECT_NE(pixel(page, 21, 160), hole);
  // The right column mirrors the left one: 1204 - 61 = 1143 and 1204 - 21 = 1183. The hole at y =
  // 1666 is 14 x 119, which agrees with the count of 14 at a step of 119.
  EXPECT_EQ(pixel(page, 1205 - 62, 1666), hole);
  EXPECT_EQ(pixel(page, 1205 - 22, 1666 + 40), hole);
}

TEST(PrintFilters, Values) {
  // The odd alpha of 77 shows that filters change colour only and pass alpha through.
  const auto grey = solid(2, 1, {128, 128, 128, 77});
  EXPECT_EQ(pixel(apply_print_filter(grey, "bw"), 0, 0), (Rgba{134, 134, 134, 77}));
  EXPECT_EQ(pixel(apply_print_filter(grey, "airy"), 0, 0), (Rgba{112, 112, 112, 77}));
  EXPECT_EQ(pixel(apply_print_filter(grey, "vintage"), 0, 0), (Rgba{166, 153, 131, 77}));
  for (const char* id : {"bw", "bw_drama"}) {
    EXPECT_EQ(pixel(apply_print_filter(solid(1, 1, {0, 0, 0, 255}), id), 0, 0),
              (Rgba{0, 0, 0, 255}));
  }
  EXPECT_EQ(pixel(apply_print_filter(solid(1, 1, {255, 255, 255, 255}), "bw"), 0, 0),
            (Rgba{255, 255, 255, 255}));
  const auto colour = solid(2, 2, {10, 200, 90, 33});
  // Ids are matched exactly, so "BW" and an unknown name leave the page byte for byte as it was.
  for (const char* id : {"none", "", "BW", "sepia"}) {
    EXPECT_EQ(apply_print_filter(colour, id).pixels, colour.pixels) << id;
  }
  for (const auto& filter : PRINT_FILTERS) {
    EXPECT_EQ(pixel(apply_print_filter(colour, filter.id), 1, 1)[3], 33) << filter.id;
  }
}

// A busy photo: every byte differs from its neighbours, alpha included.
PrintPage busy(std::uint32_t w, std::uint32_t h) {
  PrintPage page(w, h);
  std::uint32_t state = 99;
  // A fixed seed makes the same photo on each run. The arithmetic wraps modulo 2^32, and the top
  // byte is taken because the low bits of such a generator repeat after short periods.
  for (auto& byte : page.pixels) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return page;
}

TEST(PrintFilters, OnePassOverTheRowsGivesTheThreeStepsBytes) {
  const PrintPage photo = busy(61, 37);
  // The same draws for both: a counter, so that the order of the draws shows.
  const auto counting = [](int& next) {
    // The counter is held by reference, so it must outlive the returned function. Values cycle
    // through -n..n: for n = 1 the draws are -1, 0, 1, -1 and so on.
    return [&next](std::int32_t n, std::span<std::int32_t> row) {
      for (auto& k : row) k = (next++ % (2 * n + 1)) - n;
    };
  };
  for (const char* filter : {"none", "bw_drama", "vintage", "velvia", "fade"}) {
    // Neither effect, each alone, then both together with a vignette strength above 1.
    for (const auto& [vignette, grain] : {std::pair{0.0f, 0.0f}, std::pair{0.6f, 0.0f},
                                          std::pair{0.0f, 0.4f}, std::pair{1.3f, 1.0f}}) {
      SCOPED_TRACE(::testing::Message() << filter << " " << vignette << " " << grain);
      int whole_next = 0;
      // Filter, vignette, grain is the order that the row version has to reproduce, since rounding
      // and clamping at each step make the order matter.
      PrintPage steps = apply_print_filter(photo, filter);
      apply_vignette(steps, vignette);
      apply_grain(steps, grain, counting(whole_next));

      int row_next = 0;
      PrintPage rows = photo;
      // The page size is given up front because apply sees just one row and its y. Rows go top to
      // bottom so that the counter hands each pixel the same draw as in the whole-page run.
      PrintEffects effects(filter, vignette, grain, photo.width, photo.height, counting(row_next));
      for (std::uint32_t y = 0; y < rows.height; ++y) effects.apply(rows.at(0, y), y);
      EXPECT_EQ(rows.pixels, steps.pixels);
      // Equal counts catch extra or skipped draws that happen to leave no trace in the pixels.
      EXPECT_EQ(row_next, whole_next);
    }
  }
}

TEST(PrintFilters, Vignette) {
  auto photo = solid(1000, 1000, {200, 200, 200, 90});
  apply_vignette(photo, 1.0f);
  // The centre keeps its value; at full strength the edge falls to a quarter, 200 to 50. The
  // corner is farther out yet no darker than the middle of the edge, so the darkening has a floor.
  EXPECT_EQ(pixel(photo, 500, 500), (Rgba{200, 200, 200, 90}));
  EXPECT_EQ(pixel(photo, 0, 500), (Rgba{50, 50, 50, 90}));
  EXPECT_EQ(pixel(photo, 0, 0), (Rgba{50, 50, 50, 90}));
  auto untouched = solid(10, 10, {200, 200, 200, 255});
  apply_vignette(untouched, 0.0f);
  EXPECT_EQ(untouched.pixels, solid(10, 10, {200, 200, 200, 255}).pixels);
}

TEST(PrintFilters, Grain) {
  const auto photo = solid(64, 64, {100, 0, 255, 40});
  auto three = photo;
  // Strength 1 gives an amplitude of 30, as checked below. 0.03 x 30 = 0.9 is cut to 0 and changes
  // nothing, while 0.04 x 30 = 1.2 gives 1.
  apply_grain(three, 0.03f);
  EXPECT_EQ(three.pixels, photo.pixels);

  auto four = photo;
  apply_grain(four, 0.04f);
  for (std::size_t i = 0; i < four.pixels.size(); i += 4) {
    // The 0 and 255 channels check that grain clamps: a draw of -1 on 0 must stay 0, not wrap to
    // 255.
    EXPECT_LE(std::abs(four.pixels[i] - 100), 1);
    EXPECT_LE(four.pixels[i + 1], 1);
    EXPECT_GE(four.pixels[i + 2], 254);
    ASSERT_EQ(four.pixels[i + 3], 40);
  }
  // One draw per pixel, the same for all three channels.
  int draws = 0;
  auto fixed = photo;
  // A constant draw of -7 makes the result exact: 100 becomes 93, 0 stays 0 and 255 becomes 248.
  // Row sizes are summed, so the count holds however the pixels are split between calls.
  apply_grain(fixed, 1.0f, [&](std::int32_t n, std::span<std::int32_t> row) {
    EXPECT_EQ(n, 30);
    draws += static_cast<int>(row.size());
    std::fill(row.begin(), row.end(), -7);
  });
  EXPECT_EQ(draws, 64 * 64);
  EXPECT_EQ(pixel(fixed, 3, 3), (Rgba{93, 0, 248, 40}));
  // Every value of -n..n turns up from the OS-seeded generator.
  std::array<int, 3> seen{};
  // The seed differs between runs, so only presence is checked. With 300 even draws from three
  // values, the chance that one never appears is about 3 x (2/3)^300, far too small to make the
  // test flaky.
  std::array<std::int32_t, 300> drawn{};
  draw_os_seeded_grain(1, drawn);
  for (const std::int32_t k : drawn) ++seen[static_cast<std::size_t>(k + 1)];
  for (int count : seen) EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace tovanel
