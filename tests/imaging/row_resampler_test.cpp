// The row-at-a-time resampler against the whole-picture one, and the lanes'
// conversions to and from bytes.
#include "imaging/row_resampler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "imaging/lanczos_resize.hpp"
#include "support/test_images.hpp"

namespace tovanel {
namespace {

// Bytes that change from one sample to the next as a grainy photo's do.
DecodedImage grainy(PixelLayout layout, std::uint32_t width, std::uint32_t height) {
  // The start value is fixed, so the grain is the same on each run and a failure can be repeated.
  std::uint32_t state = 12345;
  return testing::image_of(layout, width, height, [&](const testing::SamplePlace& p) {
    state = state * 1664525u + 1013904223u;
    return static_cast<std::uint8_t>((p.x * 7 + p.y * 3 + (state >> 24) / 2) & 0xFF);
  });
}

// The picture resampled by pushing its rows one by one, as 8-bit RGBA.
DecodedImage pushed(const DecodedImage& image, std::uint32_t width, std::uint32_t height,
                    ResampleFilter filter, RowWeighing weighing = RowWeighing::Widest) {
  DecodedImage out;
  out.width = width;
  out.height = height;
  out.layout = PixelLayout::Rgba8;
  out.pixels.resize(std::size_t{width} * height * 4);
  // Finished rows arrive through the callback while source rows are being pushed, so `out` must
  // have its full size before the first push. The row number `y` decides where a row is stored.
  RowResampler resampler(
      whole_axis(image.width, width), whole_axis(image.height, height), filter,
      [&](std::uint32_t y, const PixelLanes* row) {
        narrow_lanes(
            row, width,
            reinterpret_cast<std::uint8_t*>(out.pixels.data() + std::size_t{y} * width * 4));
      },
      SourceEdge::Cut, weighing);
  // This one row of lanes is overwritten for each push, which relies on the resampler having taken
  // what it needs from it by the time `push` returns.
  std::vector<PixelLanes> lanes(image.width);
  const std::size_t row_bytes = std::size_t{image.width} * bytes_per_pixel(image.layout);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    widen_row(reinterpret_cast<const std::uint8_t*>(image.pixels.data()) + y * row_bytes,
              image.layout, image.width, lanes.data());
    resampler.push(y, lanes.data());
  }
  // There is no closing call: pushing the last source row must already have brought out the last
  // output row.
  EXPECT_EQ(resampler.rows_done(), height);
  return out;
}

TEST(RowResampler, MatchesTheWholePictureResamplerWithinOneLevel) {
  const struct {
    PixelLayout layout;
    std::uint32_t width, height, to_width, to_height;
    ResampleFilter filter;
  } cases[] = {
      {PixelLayout::Rgba8, 97, 61, 40, 25, ResampleFilter::Lanczos3},    // shrink
      {PixelLayout::Rgb8, 30, 20, 71, 45, ResampleFilter::Lanczos3},     // enlarge
      {PixelLayout::Rgb8, 64, 48, 64, 48, ResampleFilter::Lanczos3},     // same size
      {PixelLayout::Rgb8, 300, 3, 7, 1, ResampleFilter::Lanczos3},       // far down, one row
      {PixelLayout::Rgba8, 50, 80, 50, 33, ResampleFilter::Lanczos3},    // one axis only
      {PixelLayout::Rgba8, 24, 13, 96, 54, ResampleFilter::CatmullRom},  // stretch
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.width << "x" << c.height << " to " << c.to_width << "x" << c.to_height);
    const DecodedImage source = grainy(c.layout, c.width, c.height);
    const DecodedImage rows = pushed(source, c.to_width, c.to_height, c.filter);
    // The reference has to use the same filter as the pushed picture, or the difference would
    // measure the filters and not the two ways of working.
    auto whole = c.filter == ResampleFilter::Lanczos3
                     ? resize_lanczos3(source, c.to_width, c.to_height)
                     : resize_catmull_rom(source, c.to_width, c.to_height);
    ASSERT_TRUE(whole) << whole.error();
    const unsigned channels = channel_count(c.layout);
    int worst = 0;
    for (std::size_t p = 0; p < std::size_t{c.to_width} * c.to_height; ++p) {
      for (unsigned ch = 0; ch < 4; ++ch) {
        // The reference keeps the source's channel count while the pushed picture is RGBA, so the
        // two are indexed with different strides. For RGB the fourth channel is expected to be
        // 255. A grey case would not fit this comparison, as its second and third channels would
        // be expected to be 255 too.
        const int expected =
            ch < channels ? std::to_integer<int>(whole->pixels[p * channels + ch]) : 255;
        const int got = std::to_integer<int>(rows.pixels[p * 4 + ch]);
        // The largest difference over the picture is kept, so a single sample two levels off fails
        // the case.
        worst = std::max(worst, std::abs(expected - got));
      }
    }
    EXPECT_LE(worst, 1);
    // The processor's wide registers must not change a bit of it.
    const DecodedImage portable =
        pushed(source, c.to_width, c.to_height, c.filter, RowWeighing::Portable);
    // Unlike the comparison with the reference, this one is exact: both ways of weighing rows must
    // give identical bytes, so a result does not depend on the processor it was made on.
    EXPECT_TRUE(portable.pixels == rows.pixels);
  }
}

TEST(RowResampler, GreyIsSpreadAndMissingAlphaIsOpaque) {
  const std::uint8_t grey[] = {0, 7, 255};
  const std::uint8_t grey_alpha[] = {9, 100, 200, 0};
  std::vector<PixelLanes> lanes(3);
  widen_row(grey, PixelLayout::Gray8, 3, lanes.data());
  // Lanes keep the 0..255 scale of the bytes; they are not brought to 0..1. The grey 7 stands in
  // the first and third lanes alike.
  EXPECT_EQ(lanes[1][0], 7);
  EXPECT_EQ(lanes[1][2], 7);
  EXPECT_EQ(lanes[2][3], 255);
  // Two grey and alpha pairs: 9 with alpha 100, then 200 with alpha 0. The grey fills the colour
  // lanes and the alpha goes to lane 3 unchanged, even when it is 0.
  widen_row(grey_alpha, PixelLayout::GrayAlpha8, 2, lanes.data());
  EXPECT_EQ(lanes[0][1], 9);
  EXPECT_EQ(lanes[0][3], 100);
  EXPECT_EQ(lanes[1][3], 0);
}

TEST(RowResampler, LanesRoundHalvesUpAndStayWithinBytes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Pairs of a lane value and the byte it must become. 254.49 stays at 254 and 254.5 goes up to
  // 255; values outside the range stop at 0 or 255, and NaN must give 0 in the wide and the
  // single-pixel path alike.
  const std::pair<float, int> cases[] = {{-0.7f, 0},    {-300.0f, 0},  {0.49f, 0},
                                         {0.5f, 1},     {127.5f, 128}, {254.49f, 254},
                                         {254.5f, 255}, {300.0f, 255}, {nan, 0}};
  // Every count from 1 to 9 pixels, so that both the four-at-a-time part and
  // the remainder see every value in every lane.
  for (std::uint32_t width = 1; width <= 9; ++width) {
    for (const auto& [value, byte] : cases) {
      std::vector<PixelLanes> lanes(width, PixelLanes{value, value, value, value});
      // 77 is none of the expected bytes, so a byte that `narrow_lanes` leaves unwritten is
      // noticed.
      std::vector<std::uint8_t> bytes(width * 4, 77);
      narrow_lanes(lanes.data(), width, bytes.data());
      for (const std::uint8_t b : bytes) ASSERT_EQ(b, byte) << value << " over " << width;
    }
  }
}

}  // namespace
}  // namespace tovanel
