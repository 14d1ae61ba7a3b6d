// Preserve-blur placement, the fit modes, the diagnostics line and the focus point.
#include "wallpaper/fit_composition.hpp"
#include "common/result.hpp"

#include <gtest/gtest.h>

#include <array>

#include "imaging/image_encoders.hpp"
#include "imaging/pixel_conversion.hpp"
#include "support/data_dirs_fixture.hpp"
#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "support/test_images.hpp"
#include "wallpaper/background_tint.hpp"

namespace tovanel {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

// Fixes the layout at four bytes a pixel, which the index arithmetic in paint and the four-channel
// read in at both depend on.
DecodedImage filled(std::uint32_t width, std::uint32_t height, Pixel pixel) {
  return testing::filled_image(PixelLayout::Rgba8, width, height, pixel);
}

// Fills the half-open rectangle from (x0, y0) up to but not including (x1, y1). Nothing clips it,
// so x1 and y1 must stay within the image, and the image must have four channels.
void paint(DecodedImage& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
           std::uint32_t y1, Pixel pixel) {
  for (std::uint32_t y = y0; y < y1; ++y) {
    for (std::uint32_t x = x0; x < x1; ++x) {
      for (int c = 0; c < 4; ++c) {
        // Widening y to size_t first keeps the product out of 32-bit arithmetic. In a 64-wide
        // image, pixel (5, 18) starts at byte (18 * 64 + 5) * 4 = 4628.
        image.pixels[(std::size_t{y} * image.width + x) * 4 + c] = std::byte{pixel[c]};
      }
    }
  }
}

Pixel at(const DecodedImage& image, std::uint32_t x, std::uint32_t y) {
  return testing::pixel_at<4>(image, x, y);
}

// Only the size varies between tests. The orientation stays "landscape" whatever sides are passed,
// so a portrait monitor would need that field set as well.
MonitorSummary monitor(std::uint32_t width, std::uint32_t height) {
  MonitorSummary m;
  m.device_path = "xrandr:TEST";
  m.logical_index = 1;
  m.width = width;
  m.height = height;
  m.orientation = "landscape";
  return m;
}

// Carries the photo's size and leaves the other fields at their defaults. The diagnostics take
// their source size from here, not from decoded pixels.
PhotoMetadata analysis(std::uint32_t width, std::uint32_t height) {
  PhotoMetadata a;
  a.width = width;
  a.height = height;
  return a;
}

// Needs exact equality and ignores alpha. That is enough to tell a grey panel from the tinted
// background, because the tint leaves even a grey photo slightly blue: (114, 114, 116).
bool is_grey(Pixel p) {
  return p[0] == p[1] && p[1] == p[2];
}

TEST(PreserveBlur, SigmaAndContainPlacement) {
  // Swapping the sides does not change the sigma: 2560x1440 and 1440x2560 both give 28. Small
  // targets do not go down to nothing either, as the 64x36 render below still expects 22.
  EXPECT_EQ(blur_sigma_for(1920, 1080), 22u);
  EXPECT_EQ(blur_sigma_for(2560, 1440), 28u);
  EXPECT_EQ(blur_sigma_for(1440, 2560), 28u);
  EXPECT_EQ(blur_sigma_for(3840, 2160), 36u);
  // The smaller of the two side ratios wins. For 4000x3000 that is min(0.48, 0.36) = 0.36, giving
  // 1440x1080 with (1920 - 1440) / 2 = 240 on the left. The 10x100000 photo would be 0.108 pixels
  // wide, so its width is held at 1, and the odd remainder of 1919 halves down to 959.
  const struct {
    std::uint32_t w, h, fw, fh, left, top;
  } cases[] = {{4000, 3000, 1440, 1080, 240, 0},
               {1000, 500, 1920, 960, 0, 60},
               {1920, 1080, 1920, 1080, 0, 0},
               {10, 100000, 1, 1080, 959, 0}};
  for (const auto& c : cases) {
    const FitPlacement p = contain_placement(c.w, c.h, 1920, 1080);
    EXPECT_EQ(p.width, c.fw) << c.w << "x" << c.h;
    EXPECT_EQ(p.height, c.fh);
    EXPECT_EQ(p.left, c.left);
    EXPECT_EQ(p.top, c.top);
  }
}

TEST(PreserveBlur, TransparencyShowsTheBlurAndAFailingToolFallsBack) {
  DecodedImage photo = filled(64, 36, {0, 200, 0, 255});
  // The left half is fully transparent but still holds red, so a render that ignored alpha would
  // show red there instead of the background.
  paint(photo, 0, 0, 32, 36, {255, 0, 0, 0});
  int calls = 0;
  // Checks what it is handed before failing, and counts its calls so the test can tell that the
  // tool was tried once before the fallback.
  const BackgroundTool failing = [&](const std::filesystem::path&, std::uint32_t w, std::uint32_t h,
                                     std::uint32_t sigma) -> Result<DecodedImage, DecodeError> {
    ++calls;
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 36u);
    EXPECT_EQ(sigma, 22u);
    return std::unexpected(DecodeError{"no tool", std::nullopt});
  };
  const DecodedImage result = render_preserve_blur(photo, "/x.jpg", 64, 36, failing);
  EXPECT_EQ(calls, 1);
  // The expected background is rendered in process from the same photo. The photo has the target's
  // exact size, so it is placed unscaled at the origin: x = 5 falls in the transparent half and x
  // = 50 in the opaque green one.
  const DecodedImage background = render_blur_background(photo, 64, 36);
  ASSERT_EQ(result.width, 64u);
  ASSERT_EQ(result.height, 36u);
  EXPECT_EQ(at(result, 5, 18), at(background, 5, 18));
  EXPECT_EQ(at(result, 50, 18), (Pixel{0, 200, 0, 255}));

  // A tool image of the wrong size is not used.
  const BackgroundTool wrong = [](const std::filesystem::path&, std::uint32_t, std::uint32_t,
                                  std::uint32_t) -> Result<DecodedImage, DecodeError> {
    return filled(10, 10, {1, 2, 3, 255});
  };
  EXPECT_EQ(render_background(photo, "/x.jpg", 64, 36, wrong).width, 64u);
  const BackgroundTool right = [](const std::filesystem::path&, std::uint32_t w, std::uint32_t h,
                                  std::uint32_t) -> Result<DecodedImage, DecodeError> {
    return filled(w, h, {1, 2, 3, 255});
  };
  // (5, 5) is transparent in the photo, so the tool's pixel shows through unchanged. No tint is
  // added at this stage; a tool has to return an image that is already tinted.
  EXPECT_EQ(at(render_preserve_blur(photo, "/x.jpg", 64, 36, right), 5, 5), (Pixel{1, 2, 3, 255}));
}

TEST(PreserveBlur, AFlatPhotoGivesAFlatTintedBackgroundAtEverySize) {
  // (178, 178, 178) tints to (114, 114, 116) whatever the stretch does, up to the edges.
  for (const PixelLayout layout : {PixelLayout::Rgb8, PixelLayout::Rgba8}) {
    // Starts with an alpha channel and drops it for the three-channel round, so both layouts hold
    // the same colour and must give the same background.
    DecodedImage photo = filled(1200, 800, {178, 178, 178, 255});
    if (layout == PixelLayout::Rgb8) photo = to_rgb8(photo);
    // Covers enlarging, shrinking, a portrait target that crops the photo hard, and the degenerate
    // 0x0, which has to come out as 1x1.
    const struct {
      std::uint32_t width, height;
    } sizes[] = {{1920, 1080}, {64, 36}, {1, 1}, {0, 0}, {1000, 3000}};
    for (const auto& size : sizes) {
      SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
      const DecodedImage background = render_blur_background(photo, size.width, size.height);
      // These are assertions because the reads below index with width - 1 and four bytes a pixel;
      // a zero width would wrap around.
      ASSERT_EQ(background.width, std::max(size.width, 1u));
      ASSERT_EQ(background.height, std::max(size.height, 1u));
      ASSERT_EQ(background.layout, PixelLayout::Rgba8);
      // The corners are where a blur would darken if it mixed in black from outside the photo. For
      // 1x1 the four places are the same pixel.
      for (const auto& [x, y] :
           {std::pair{0u, 0u}, std::pair{background.width / 2, background.height / 2},
            std::pair{background.width - 1, background.height - 1},
            std::pair{background.width - 1, 0u}}) {
        EXPECT_EQ(at(background, x, y), (Pixel{114, 114, 116, 255})) << x << "," << y;
      }
    }
  }
}

TEST(FitComposition, DiagnosticsLines) {
  // The third case reports the mode it is composed as, not the Fill it was asked for, and its
  // crop_loss is what a real fill would cut: covering 1920x1080 takes 1920x1440, of which 360 /
  // 1440 = 0.25 is lost. Safe cover of the same photo falls back to the contained fit and reports
  // no loss. Metadata without a size counts as 1x1, so the last scale is min(5120, 1440) = 1440
  // and the left margin (5120 - 1440) / 2 = 1840.
  const struct {
    MonitorSummary monitor;
    FitMode mode;
    PhotoMetadata analysis;
    const char* line;
  } cases[] = {
      {monitor(1920, 1080), FitMode::SafeCover, analysis(3840, 2160),
       "wallpaper_stage=render_diagnostics monitor_type=standard_landscape source=3840x2160 "
       "target=1920x1080 mode=safe_cover scale=0.500000 foreground=1920x1080+0+0 "
       "crop_loss=0.000000 blur_background=false fallback_applied=false"},
      {monitor(1920, 1080), FitMode::SafeCover, analysis(4000, 3000),
       "wallpaper_stage=render_diagnostics monitor_type=standard_landscape source=4000x3000 "
       "target=1920x1080 mode=safe_cover scale=0.360000 foreground=1440x1080+240+0 "
       "crop_loss=0.000000 blur_background=true fallback_applied=true"},
      {monitor(1920, 1080), FitMode::Fill, analysis(4000, 3000),
       "wallpaper_stage=render_diagnostics monitor_type=standard_landscape source=4000x3000 "
       "target=1920x1080 mode=preserve_contain_blur scale=0.360000 foreground=1440x1080+240+0 "
       "crop_loss=0.250000 blur_background=true fallback_applied=false"},
      {monitor(5120, 1440), FitMode::UltraWideContainBlur, PhotoMetadata{},
       "wallpaper_stage=render_diagnostics monitor_type=ultra_wide_landscape source=1x1 "
       "target=5120x1440 mode=ultra_wide_contain_blur scale=1440.000000 "
       "foreground=1440x1440+1840+0 crop_loss=0.000000 blur_background=true "
       "fallback_applied=false"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render_diagnostics_line(c.monitor, c.mode, c.analysis), c.line);
  }
  // These modes share one composition. Safe cover and the ultra-wide mode are absent because the
  // lines above show them keeping their own names.
  for (const FitMode mode :
       {FitMode::HeightFitBlur, FitMode::WidthFitBlur, FitMode::Fill, FitMode::SmartFit,
        FitMode::FitHeight, FitMode::Fit, FitMode::Center}) {
    EXPECT_EQ(composed_fit_mode(mode), FitMode::PreserveContainBlur);
  }
}

TEST(FitComposition, DualPanelsColourLeftGreyRight) {
  const DecodedImage photo = filled(300, 400, {220, 40, 30, 255});
  // Two 3:4 panels and a 10 pixel gap are centred as one block. At 1920x1080 the height limits
  // them: 2 * 810 + 10 = 1630, leaving 145 on the left. At 1600x1200 the width does: (1600 - 10) /
  // 2 = 795 wide, 1060 high, leaving 70 above.
  const struct {
    std::uint32_t width, height, pw, ph, x0, y0;
  } cases[] = {{1920, 1080, 810, 1080, 145, 0}, {1600, 1200, 795, 1060, 0, 70}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const DecodedImage out = compose_decoded(photo, "/none.jpg", monitor(c.width, c.height),
                                             FitMode::PortraitDualMonoColor, {});
    ASSERT_EQ(out.width, c.width);
    ASSERT_EQ(out.height, c.height);
    const std::uint32_t mid = c.y0 + c.ph / 2;
    const std::uint32_t grey_x = c.x0 + c.pw + 10;
    EXPECT_EQ(at(out, c.x0, mid), (Pixel{220, 40, 30, 255}));
    // Checking the last column of the panel and then the first of the gap pins the edge to the
    // pixel.
    EXPECT_EQ(at(out, c.x0 + c.pw - 1, mid), (Pixel{220, 40, 30, 255}));
    EXPECT_FALSE(is_grey(at(out, c.x0 + c.pw, mid)));  // the gap shows the background
    EXPECT_FALSE(is_grey(at(out, grey_x - 1, mid)));
    // The usual luma weights 0.299, 0.587 and 0.114 turn (220, 40, 30) into 92.68, which rounds to
    // 93.
    EXPECT_EQ(at(out, grey_x, mid), (Pixel{93, 93, 93, 255}));
    EXPECT_EQ(at(out, grey_x + c.pw - 1, mid), (Pixel{93, 93, 93, 255}));
    EXPECT_TRUE(is_grey(at(out, grey_x, c.y0)));
    // With panels of full height y0 is 0, and y0 - 1 would wrap around in unsigned arithmetic.
    if (c.y0 > 0) {
      EXPECT_FALSE(is_grey(at(out, grey_x, c.y0 - 1)));
    }
    // At 1600 wide the grey panel ends exactly at the edge (805 + 795), so no column is left to
    // look at. At 1920 it ends at 1775.
    if (grey_x + c.pw < c.width) {
      EXPECT_FALSE(is_grey(at(out, grey_x + c.pw, mid)));
    }
  }
}

TEST(FitComposition, FocusPointAndCover) {
  // Black everywhere: the weights never vanish, so the mean of the positions wins.
  const FocusPoint black = smart_crop_center(filled(200, 100, {0, 0, 0, 255}));
  EXPECT_FALSE(black.x == 0.5 && black.y == 0.42);
  EXPECT_NEAR(black.x, 0.5, 0.01);
  EXPECT_LT(black.y, 0.5);

  DecodedImage skin = filled(400, 200, {60, 60, 60, 255});
  // The patch lies between 0.75 and 0.95 of the width. An even image has its focus near 0.5, so
  // passing 0.6 takes a real pull from the patch.
  paint(skin, 300, 40, 380, 120, {220, 170, 140, 255});
  const FocusPoint moved = smart_crop_center(skin);
  EXPECT_GT(moved.x, 0.6);

  // 396x216 on 192x108: 3% lost, so a cover cut around the focus, without a background.
  DecodedImage wide = filled(396, 216, {60, 60, 60, 255});
  // At half size the strip is six columns wide, exactly what a 198-wide cover loses to fit 192. It
  // disappears completely only if the whole cut falls on the left.
  paint(wide, 0, 0, 12, 216, {0, 0, 255, 255});  // left strip: cut away
  paint(wide, 300, 40, 396, 120, {220, 170, 140, 255});
  int calls = 0;
  // Its failure does not matter to the result, since the in-process background steps in. Its count
  // shows whether a background was wanted at all.
  const BackgroundTool counting = [&](const std::filesystem::path&, std::uint32_t, std::uint32_t,
                                      std::uint32_t) -> Result<DecodedImage, DecodeError> {
    ++calls;
    return std::unexpected(DecodeError{"none", std::nullopt});
  };
  const DecodedImage cover =
      compose_decoded(wide, "/none.jpg", monitor(192, 108), FitMode::SafeCover, counting);
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(cover.width, 192u);
  ASSERT_EQ(cover.height, 108u);
  // Index 2 is the blue channel: 60 in the grey photo, 255 in the strip.
  EXPECT_EQ(at(cover, 0, 54)[2], 60);  // the blue strip is gone

  // 4000x3000-shaped: too much lost, so the blurred contain.
  (void)compose_decoded(filled(400, 300, {9, 9, 9, 255}), "/none.jpg", monitor(192, 108),
                        FitMode::SafeCover, counting);
  // Covering 192x108 with a 400x300 photo takes 192x144 and loses a quarter of it, so safe cover
  // contains the photo instead and asks for a background.
  EXPECT_EQ(calls, 1);
}

TEST(FitComposition, DiagnosticsLoggedEvenWhenTheDecodeFails) {
  testing::TempDir dir;
  const AppDataDirs dirs = testing::data_dirs_under(dir.path());
  std::filesystem::create_directories(dirs.logs);
  const SystemClock clock;
  // With no readable photo, the size in the log line can only come from the metadata passed in,
  // and the line has to be written although the call returns an error.
  auto result = compose_fit_mode(dirs, clock, monitor(1920, 1080), FitMode::SafeCover,
                                 analysis(4000, 3000), dir.path() / "missing.jpg", {});
  EXPECT_FALSE(result);
  const std::string log = testing::read_file(dirs.logs / "wallpaper.log");
  EXPECT_NE(log.find("scale=0.360000 foreground=1440x1080+240+0"), std::string::npos) << log;
}

TEST(PreserveBlur, ADecodeIsReducedOnlyWhileTheFitAndTheBackgroundStayCovered) {
  // The decode must cover both the contained photo and the background's working picture; the
  // figures agree with a working size of 960x540 whatever the target. The 3000x4000 photo fits as
  // 810x1080, but covering 960x540 takes 960x1280, so that is what is needed.
  const struct {
    PixelSize full;
    std::uint32_t width, height;
    PixelSize needed;
    // The smallest n for which n/8 of both sides still reaches the needed size. 3240 of 6000 is
    // 4.32 eighths, so 5; rounding down would leave too few pixels. A photo that gets enlarged
    // stays at 8.
    unsigned eighths;
  } cases[] = {
      {{6000, 4000}, 3840, 2160, {3240, 2160}, 5}, {{4000, 3000}, 1920, 1080, {1440, 1080}, 3},
      {{3000, 4000}, 1920, 1080, {960, 1280}, 3},  // the background's cover is the wider
      {{2001, 1127}, 640, 360, {960, 541}, 4},     // the cover alone decides
      {{8001, 3001}, 1920, 1080, {1920, 720}, 2},  {{1201, 801}, 640, 480, {960, 640}, 7},
      {{1000, 500}, 1920, 1080, {1920, 960}, 8},  // enlarged: decoded whole
      {{1920, 1080}, 1920, 1080, {1920, 1080}, 8},
  };
  for (const auto& c : cases) {
    const PixelSize needed = preserve_blur_decode_size(c.full, c.width, c.height);
    EXPECT_EQ(needed, c.needed) << c.full.width << "x" << c.full.height;
    EXPECT_EQ(jpeg_eighths_for(c.full, needed), c.eighths) << c.full.width << "x" << c.full.height;
  }
}

// The white photo's span along the middle row and column of the render: the
// tinted background around it is far darker.
FitPlacement white_span(const DecodedImage& image) {
  // Red alone is enough for a white photo. White tints to about 162, and 208 is roughly half way
  // from there to 255, so a blended edge pixel counts only when it is mostly photo.
  const auto white = [&](std::uint32_t x, std::uint32_t y) { return at(image, x, y)[0] > 208; };
  FitPlacement span{0, 0, 0, 0};
  // The middle lines are sure to cross the photo because the fit is centred.
  const std::uint32_t row = image.height / 2;
  const std::uint32_t column = image.width / 2;
  while (span.left < image.width && !white(span.left, row)) ++span.left;
  while (span.left + span.width < image.width && white(span.left + span.width, row)) ++span.width;
  while (span.top < image.height && !white(column, span.top)) ++span.top;
  while (span.top + span.height < image.height && white(column, span.top + span.height)) {
    ++span.height;
  }
  return span;
}

TEST(PreserveBlur, AReducedDecodeRendersAtTheWholePhotosExactPlace) {
  testing::TempDir dir;
  const AppDataDirs dirs = testing::data_dirs_under(dir.path());
  std::filesystem::create_directories(dirs.logs);
  const SystemClock clock;
  // The turn is an EXIF orientation. 1 is upright and needs no EXIF block; other values are
  // written into one.
  const auto save = [&](const char* name, std::uint32_t w, std::uint32_t h, std::uint16_t turn) {
    DecodedImage rgb = to_rgb8(filled(w, h, {255, 255, 255, 255}));
    auto bytes = encode_jpeg(rgb, 90);
    // A failed assertion leaves only this lambda, so the test goes on and then stops at the file
    // that is missing.
    ASSERT_TRUE(bytes) << bytes.error();
    std::string text(bytes->begin(), bytes->end());
    if (turn != 1) {
      testing::ExifFixture exif;
      exif.orientation = turn;
      text = testing::jpeg_with_exif(text, testing::make_exif_block(exif));
    }
    testing::write_file(dir.path() / name, text);
  };
  // 2403 x 1601 decodes at 4/8 for 1280 x 720, as 1202 x 801, whose own fit
  // would be 1080 x 720 at x 100.
  save("wide.jpg", 2403, 1601, 1);
  // Orientation 6 is a quarter turn, so the stored 1601x2403 shows as 2403x1601 and must land
  // exactly where wide.jpg does.
  save("turned.jpg", 1601, 2403, 6);
  save("small.jpg", 1203, 803, 1);
  // The fits follow from the full size: 2403 * 720 / 1601 = 1080.67 rounds to 1081, and the 199
  // left over halves down to 99. At 960x540 it is 810.51, so 811 and 74. The small photo is
  // enlarged, which covers the path without a reduced decode.
  const struct {
    const char* file;
    std::uint32_t width, height;
    FitMode mode;
    FitPlacement fit;
  } cases[] = {
      {"wide.jpg", 1280, 720, FitMode::PreserveContainBlur, {1081, 720, 99, 0}},
      {"turned.jpg", 1280, 720, FitMode::PreserveContainBlur, {1081, 720, 99, 0}},
      {"wide.jpg", 1280, 720, FitMode::UltraWideContainBlur, {1081, 720, 99, 0}},
      {"wide.jpg", 960, 540, FitMode::PreserveContainBlur, {811, 540, 74, 0}},
      {"small.jpg", 1920, 1080, FitMode::PreserveContainBlur, {1618, 1080, 151, 0}},
  };
  for (const auto& c : cases) {
    // The metadata holds no size, so the placement has to come from the file itself, and the empty
    // tool leaves the background to the in-process renderer.
    auto composed = compose_fit_mode(dirs, clock, monitor(c.width, c.height), c.mode,
                                     analysis(0, 0), dir.path() / c.file, {});
    ASSERT_TRUE(composed) << c.file << ": " << composed.error().message;
    // The first dereference opens the result and the second reaches the row source, which is
    // drained into a whole image for measuring.
    auto result = rows_to_image(**composed);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->width, c.width) << c.file;
    EXPECT_EQ(result->height, c.height) << c.file;
    const FitPlacement span = white_span(*result);
    EXPECT_EQ(span.width, c.fit.width) << c.file << " at " << c.width;
    EXPECT_EQ(span.height, c.fit.height) << c.file << " at " << c.width;
    EXPECT_EQ(span.left, c.fit.left) << c.file << " at " << c.width;
    EXPECT_EQ(span.top, c.fit.top) << c.file << " at " << c.width;
  }
}

}  // namespace
}  // namespace tovanel
