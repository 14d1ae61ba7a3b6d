// The preserve-blur render made from the photo's rows a strip at a time: the
// fill held to the full-resolution path, the streamed JPEG to the decoded
// photo's render, and rows read again or cut short.
#include "wallpaper/preserve_blur.hpp"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/image_decoding.hpp"
#include "imaging/lanczos_resize.hpp"
#include "imaging/row_resampler.hpp"
#include "imaging/vips_handles.hpp"
#include "imaging/vips_pixels.hpp"
#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "support/test_images.hpp"
#include "wallpaper/background_tint.hpp"
#include "wallpaper/render_cache.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;

// The background as the steps say, at full resolution: the photo covering
// 960 x 540 (Triangle, its edge pixels repeating), cut to the centre, blurred
// there with sigma (a true Gaussian, reaching 3 sigma, its edge pixels
// repeating), stretched to the monitor (Catmull-Rom) and tinted.
DecodedImage full_resolution_background(const DecodedImage& photo, std::uint32_t width,
                                        std::uint32_t height) {
  const double sw = photo.width;
  const double sh = photo.height;
  // The larger ratio makes the photo cover both sides. For 900x600 it is max(1.0667, 0.9), so the
  // covering size is 960x640 and 50 rows are cut from the top and 50 from the bottom.
  const double factor = std::max(960 / sw, 540 / sh);
  // The lower bound keeps rounding from leaving the cover short of the working size, which would
  // make the offsets below negative.
  const double cw = std::max(std::round(sw * factor), 960.0);
  const double ch = std::max(std::round(sh * factor), 540.0);
  // The cut starts on a whole pixel; when the surplus is odd, the extra pixel is lost on the far
  // side.
  const double left = std::floor((cw - 960) / 2);
  const double top = std::floor((ch - 540) / 2);
  DecodedImage working;
  working.width = 960;
  working.height = 540;
  working.layout = PixelLayout::Rgb8;
  working.pixels.resize(std::size_t{960} * 540 * 3);
  // narrow_lanes writes four bytes a pixel, so the row needs 960 x 4 even though the working image
  // keeps three.
  std::vector<std::uint8_t> row_bytes(960 * 4);
  // Cutting and scaling happen in one pass: each axis gets its source size, output size, source
  // pixels per output pixel, and the start of the cut in source pixels. For 900x600 the vertical
  // values are 600, 540, 0.9375 and 50 x 0.9375 = 46.875. Finished rows arrive through the
  // callback, which fills the working image.
  RowResampler cover(
      {photo.width, 960, sw / cw, left * sw / cw}, {photo.height, 540, sh / ch, top * sh / ch},
      ResampleFilter::Triangle,
      [&](std::uint32_t y, const PixelLanes* row) {
        narrow_lanes(row, 960, row_bytes.data());
        for (std::size_t x = 0; x < 960; ++x) {
          for (int c = 0; c < 3; ++c) {
            working.pixels[(y * 960 + x) * 3 + c] = std::byte{row_bytes[x * 4 + c]};
          }
        }
      },
      SourceEdge::Repeat);
  std::vector<PixelLanes> lanes(photo.width);
  // Source rows go in from top to bottom, and the working image is not complete until the last one
  // has been pushed.
  for (std::uint32_t y = 0; y < photo.height; ++y) {
    widen_row(reinterpret_cast<const std::uint8_t*>(photo.pixels.data()) +
                  std::size_t{y} * photo.width * 3,
              PixelLayout::Rgb8, photo.width, lanes.data());
    cover.push(y, lanes.data());
  }
  auto wrapped = wrap_pixels(working, "test");
  // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and this function has to
  // return an image.
  EXPECT_TRUE(wrapped);
  // This one pointer receives the result of each vips call, so each result is handed to its own
  // owner before the next call overwrites it.
  VipsImage* out = nullptr;
  VipsImagePtr cut(std::move(*wrapped));
  // The mask ends where the Gaussian drops below min_ampl. At 3 sigma its height is exp(-4.5) =
  // 0.0111, just over 0.011, so the mask reaches that far. Float precision keeps the fractions for
  // the rounding below.
  EXPECT_EQ(vips_gaussblur(cut.get(), &out, static_cast<double>(blur_sigma_for(width, height)),
                           "min_ampl", 0.011, "precision", VIPS_PRECISION_FLOAT, nullptr),
            0);
  VipsImagePtr blurred(out);
  // Rounding comes before the cast because the cast to bytes drops the fraction: 127.9 would
  // become 127.
  EXPECT_EQ(vips_round(blurred.get(), &out, VIPS_OPERATION_ROUND_RINT, nullptr), 0);
  VipsImagePtr rounded(out);
  EXPECT_EQ(vips_cast_uchar(rounded.get(), &out, nullptr), 0);
  VipsImagePtr bytes(out);
  std::size_t size = 0;
  // vips allocates this block and the caller owns it, hence the g_free after the copy.
  void* memory = vips_image_write_to_memory(bytes.get(), &size);
  // A copy of the working image brings the size and layout along; its pixels are then replaced by
  // the blurred ones.
  DecodedImage blurred_working = working;
  EXPECT_EQ(size, blurred_working.pixels.size());
  // The size check above does not stop the function, so the copy is bounded by the shorter of the
  // two buffers.
  std::memcpy(blurred_working.pixels.data(), memory, std::min(size, blurred_working.pixels.size()));
  g_free(memory);
  auto stretched = resize_catmull_rom(blurred_working, width, height);
  EXPECT_TRUE(stretched);
  // Filled with 255 so that alpha is already opaque: the loop below copies three bytes a pixel and
  // leaves the fourth alone.
  DecodedImage rgba = testing::filled_image(PixelLayout::Rgba8, width, height, 255);
  for (std::size_t p = 0; p < std::size_t{width} * height; ++p) {
    std::memcpy(rgba.pixels.data() + p * 4, stretched->pixels.data() + p * 3, 3);
  }
  apply_background_tint(rgba);
  return rgba;
}

// The photo's size is passed on to the value function with each sample, so a pattern can place
// itself relative to the width and height.
DecodedImage rgb_photo(std::uint32_t width, std::uint32_t height,
                       std::uint8_t (*value)(std::uint32_t x, std::uint32_t y, unsigned c,
                                             std::uint32_t w, std::uint32_t h)) {
  return testing::image_of(PixelLayout::Rgb8, width, height, [&](const testing::SamplePlace& p) {
    return value(p.x, p.y, p.channel, width, height);
  });
}

// A photo's grain (about 6 levels either way) over colour sweeps, fine
// stripes and blocks with hard edges.
std::uint8_t grainy(std::uint32_t x, std::uint32_t y, unsigned c, std::uint32_t w,
                    std::uint32_t h) {
  // The noise is a hash of position and channel in wrapping unsigned arithmetic, so each run makes
  // the same photo.
  std::uint32_t n = (x * 73856093u) ^ (y * 19349663u) ^ (c * 83492791u);
  n = n * 1664525u + 1013904223u;
  // The top four bits give 0 to 15, which the subtraction shifts to -8 to 7.
  const int noise = static_cast<int>(n >> 28) - 8;
  // Red sweeps from left to right. Green runs from 60 down the photo, with 50 added on every other
  // band of three columns. Blue alternates between 128 and 228 in blocks of 97 by 61.
  const int base = c == 0   ? 255 * x / w
                   : c == 1 ? 60 + 120 * y / h + ((x / 3) % 2) * 50
                            : 128 + 100 * ((x / 97 + y / 61) % 2);
  // Noise can push a sample out of range, for instance below 0 at the left edge where red starts
  // at 0, and the cast would wrap it round.
  return static_cast<std::uint8_t>(std::clamp(base + noise, 0, 255));
}

// Black on the left half and white on the right: one hard vertical edge.
std::uint8_t split(std::uint32_t x, std::uint32_t, unsigned, std::uint32_t w, std::uint32_t) {
  return x < w / 2 ? 0 : 255;
}

// Squares of 40 pixels, white in turn with blue (0, 0, 200), so the channels differ in contrast.
std::uint8_t checker(std::uint32_t x, std::uint32_t y, unsigned c, std::uint32_t, std::uint32_t) {
  return ((x / 40 + y / 40) % 2 == 0) ? 255 : (c == 2 ? 200 : 0);
}

// A white square of 60 by 60 on black around the centre; at a width of 900 it spans columns 420 to
// 479.
std::uint8_t spot(std::uint32_t x, std::uint32_t y, unsigned, std::uint32_t w, std::uint32_t h) {
  return x >= w / 2 - 30 && x < w / 2 + 30 && y >= h / 2 - 30 && y < h / 2 + 30 ? 255 : 0;
}

// Renders each pattern through render_blur_background and through the slow reference above, then
// compares the two byte by byte.
TEST(PreserveBlurFill, StaysWithinTwoLevelsOfTheFullResolutionPath) {
  const struct {
    const char* label;
    std::uint8_t (*value)(std::uint32_t, std::uint32_t, unsigned, std::uint32_t, std::uint32_t);
    std::uint32_t photo_width, photo_height, width, height;
  } cases[] = {
      // Each blur strength: 22, 28 and 36.
      {"grainy photo", grainy, 900, 600, 1280, 720},
      {"grainy portrait", grainy, 600, 900, 2560, 360},
      {"grainy photo", grainy, 900, 600, 3840, 480},
      {"grainy photo, portrait monitor", grainy, 900, 600, 540, 960},
      {"hard edge, portrait", split, 600, 900, 2560, 360},
      {"checkerboard", checker, 900, 600, 3840, 480},
      {"bright square", spot, 900, 600, 1280, 720},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.label << " " << c.photo_width << "x" << c.photo_height
                                      << " on " << c.width << "x" << c.height);
    const DecodedImage photo = rgb_photo(c.photo_width, c.photo_height, c.value);
    const DecodedImage reference = full_resolution_background(photo, c.width, c.height);
    const DecodedImage fill = render_blur_background(photo, c.width, c.height);
    // The loop below walks both buffers by the case's size, so a fill of another size must stop
    // the test first.
    ASSERT_EQ(fill.width, c.width);
    ASSERT_EQ(fill.height, c.height);
    std::size_t off = 0;
    int worst = 0;
    const std::size_t pixels = std::size_t{c.width} * c.height;
    const auto* ours = reinterpret_cast<const std::uint8_t*>(fill.pixels.data());
    const auto* full = reinterpret_cast<const std::uint8_t*>(reference.pixels.data());
    for (std::size_t p = 0; p < pixels; ++p, ours += 4, full += 4) {
      int pixel_worst = 0;
      for (int ch = 0; ch < 4; ++ch)
        pixel_worst = std::max(pixel_worst, std::abs(ours[ch] - full[ch]));
      // A pixel counts once, by its worst channel, however many of its channels are off.
      off += pixel_worst > 2;
      worst = std::max(worst, pixel_worst);
    }
    // One pixel in a thousand may be off by more: 921 of the 921600 at 1280x720. The next check
    // limits how far even those may stray.
    EXPECT_LE(off, pixels / 1000) << "pixels more than 2 levels off";
    EXPECT_LE(worst, 8);
  }
}

// A JPEG at `path`, its pixels a grainy photo's.
void save_jpeg(const fs::path& path, std::uint32_t width, std::uint32_t height) {
  testing::write_jpeg_of(path, rgb_photo(width, height, grainy));
}

// Drains a row source into one image. On failure it records the error and returns an empty image,
// so the caller's own comparisons run on that.
DecodedImage whole_of(RowSource& rows) {
  auto image = rows_to_image(rows);
  EXPECT_TRUE(image) << image.error();
  return image ? std::move(*image) : DecodedImage{};
}

TEST(PreserveBlurRender, AStreamedJpegRendersAsItsDecodedPhoto) {
  testing::TempDir dir;
  // Too small to be decoded reduced, so both renders start from the same pixels.
  const struct {
    std::uint32_t photo_width, photo_height, width, height;
  } cases[] = {{640, 427, 1280, 720}, {600, 900, 1280, 720}, {1000, 500, 640, 480}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.photo_width << "x" << c.photo_height);
    const fs::path path = dir.path() / "photo.jpg";
    save_jpeg(path, c.photo_width, c.photo_height);
    // The render hands out rows as they are asked for, so a failure can show up here or later,
    // while whole_of reads.
    auto streamed = render_preserve_blur_file(path, c.width, c.height, {});
    ASSERT_TRUE(streamed) << streamed.error().message;
    auto decoded = decode_image_file(path);
    ASSERT_TRUE(decoded);
    const DecodedImage expected = render_preserve_blur(*decoded, path, c.width, c.height, {});
    const DecodedImage got = whole_of(*streamed);
    ASSERT_EQ(got.width, c.width);
    ASSERT_EQ(got.height, c.height);
    EXPECT_TRUE(got.pixels == expected.pixels);
  }
}

// At equal size the photo covers the whole monitor, so each output pixel must be the photo's own
// three bytes with an alpha of 255 and nothing of the fill.
TEST(PreserveBlurRender, APhotoOfTheMonitorsSizeComesOutAsItIsWhileManyRowsWait) {
  // Its rows wait for the fill's blur to reach far enough down: some 250 rows
  // of 10 KiB here, more than one huge page of waiting rows holds.
  const DecodedImage photo = rgb_photo(2560, 1440, grainy);
  const DecodedImage got = render_preserve_blur(photo, "", 2560, 1440, {});
  ASSERT_EQ(got.pixels.size(), std::size_t{2560} * 1440 * 4);
  std::size_t wrong = 0;
  for (std::size_t p = 0; p < std::size_t{2560} * 1440; ++p) {
    wrong += std::memcmp(got.pixels.data() + p * 4, photo.pixels.data() + p * 3, 3) != 0 ||
             got.pixels[p * 4 + 3] != std::byte{255};
  }
  EXPECT_EQ(wrong, 0u);
}

TEST(PreserveBlurRender, RowsReadAgainFromTheTopComeOutTheSame) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "photo.jpg";
  save_jpeg(path, 2400, 1600);  // decoded at a reduced scale
  auto render = render_preserve_blur_file(path, 1920, 1080, {});
  ASSERT_TRUE(render) << render.error().message;
  const DecodedImage first = whole_of(*render);
  // Half way down, then from the top again, as an encode past its budget does.
  for (std::uint32_t y = 0; y < 540; y += kMaxStripRows)
    ASSERT_TRUE(render->rows(y, kMaxStripRows));
  // whole_of starts at row 0 although the source stands half way down, so the render has to rewind
  // the JPEG and its own blur state.
  const DecodedImage again = whole_of(*render);
  EXPECT_TRUE(first.pixels == again.pixels);
  // Out of order is refused.
  ASSERT_TRUE(render->rows(0, kMaxStripRows));
  // After the strip at row 0 the next row due is kMaxStripRows, and a request for another row must
  // fail instead of returning the wrong pixels.
  EXPECT_FALSE(render->rows(64, kMaxStripRows));
}

TEST(PreserveBlurRender, AJpegCutShortFailsWhereItEndsAndLeavesNoFile) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "photo.jpg";
  save_jpeg(path, 1600, 1000);
  const std::string whole = testing::read_file(path);
  testing::write_file(path, whole.substr(0, whole.size() / 2));
  // The header is whole, so the render begins.
  auto render = render_preserve_blur_file(path, 1920, 1080, {});
  ASSERT_TRUE(render) << render.error().message;
  const fs::path target = dir.path() / "out" / "m1.jpg";
  // The writer pulls the rows, so the decoder meets the missing half here and its error has to
  // come back out through the encoder.
  auto written = write_rendered_wallpaper(*render, target, default_jpeg_encoder());
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("failed to decode image"), std::string::npos) << written.error();
  // is_empty throws for a missing folder, so this also shows that the folder was made and that the
  // partly written file was removed from it.
  EXPECT_TRUE(fs::is_empty(target.parent_path()));

  // With no readable header the failure comes at the start, before there is a render to pull rows
  // from.
  testing::write_file(path, "not a picture");
  EXPECT_FALSE(render_preserve_blur_file(path, 1920, 1080, {}));
}

}  // namespace
}  // namespace tovanel
