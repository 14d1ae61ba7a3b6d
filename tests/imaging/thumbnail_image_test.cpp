// Thumbnail pixels: the fitted size, the DCT scale, the block average and the
// scaled JPEG decode against the full one.
#include "imaging/thumbnail_image.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>

#include "common/unique_fd.hpp"
#include "imaging/image_decoding.hpp"
#include "imaging/image_encoders.hpp"
#include "imaging/jpeg_decoder.hpp"
#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "support/test_images.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Samples are listed row by row with the channels of a pixel side by side. `at` throws when the
// list is too short for the size; surplus samples go unnoticed.
DecodedImage pixels_of(PixelLayout layout, std::uint32_t width, std::uint32_t height,
                       std::vector<std::uint8_t> samples) {
  return testing::image_of(layout, width, height, [&](const testing::SamplePlace& place) {
    return samples.at(place.index);
  });
}

// One number per byte, which equals one per sample for the 8-bit pictures it is used on, and
// integers are readable in a failed comparison.
std::vector<int> samples_of(const DecodedImage& image) {
  std::vector<int> out;
  for (const std::byte b : image.pixels) out.push_back(std::to_integer<int>(b));
  return out;
}

// A camera-like picture: smooth light falling across it, with grain.
DecodedImage grainy_rgb(std::uint32_t width, std::uint32_t height) {
  // A fixed start value gives the same grain on each run, so the measured difference between two
  // decodes can be repeated.
  std::uint32_t seed = 12345;
  return testing::image_of(PixelLayout::Rgb8, width, height, [&](const testing::SamplePlace& p) {
    seed = seed * 1664525u + 1013904223u;
    // The top four bits give 0 to 15, so the grain lies between -8 and 7.
    const int grain = static_cast<int>(seed >> 28) - 8;
    // The channels climb at different rates across the width, by 200, 400 and 600, and wrap at
    // 230. The base is thus 0 to 229, and with the 12 and the grain added a sample lies between 4
    // and 248, so the clamp does not flatten the grain. The 64-bit factors keep the products from
    // overflowing on large sides.
    const int base =
        static_cast<int>((p.x * (p.channel + 1) * 200ull / width + p.y * 150ull / height) % 230);
    return std::clamp(base + 12 + grain, 0, 255);
  });
}

// Bright in the top left quarter, dark elsewhere.
DecodedImage marked_corner_rgb(std::uint32_t width, std::uint32_t height) {
  return testing::image_of(PixelLayout::Rgb8, width, height, [&](const testing::SamplePlace& p) {
    return p.x < width / 2 && p.y < height / 2 ? 240 : 20;
  });
}

// Reads the first channel alone, which is enough for a picture whose three channels are equal, and
// needs a layout of three channels.
int sample_at(const DecodedImage& rgb, std::uint32_t x, std::uint32_t y) {
  return testing::pixel_at<3>(rgb, x, y)[0];
}

TEST(ThumbnailSize, FitsWithinTheBoxRoundingHalvesAway) {
  struct Case {
    PixelSize in;
    PixelSize out;
  };
  // The longer side becomes 512, for small pictures too, and the other follows in proportion: 200
  // * 512 / 300 = 341.33 gives 341. A side never falls to 0: 1 * 512 / 10000 is about 0.05 and
  // still gives 1.
  const std::vector<Case> cases{
      {{4000, 3000}, {512, 384}},
      {{300, 200}, {512, 341}},
      {{1, 5000}, {1, 512}},
      {{1920, 1080}, {512, 288}},
      {{6000, 4000}, {512, 341}},
      {{3000, 4000}, {384, 512}},
      {{100, 100}, {512, 512}},
      {{512, 512}, {512, 512}},
      {{10000, 1}, {512, 1}},
      // 512 * 3 / 1024 = 1.5, which rounds away from zero.
      {{1024, 3}, {512, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_within_box(c.in), c.out) << c.in.width << "x" << c.in.height;
  }
}

TEST(ThumbnailSize, DctScaleIsTheSmallestThatStillCoversTheFit) {
  struct Case {
    PixelSize stored;
    PixelSize wanted;
    unsigned denominator;
  };
  // The denominators are 1, 2, 4 and 8, and both sides must still reach the fit. 2000 x 1500 at
  // 1/4 is 500 wide, short of 512, so 2 is chosen; 3000 x 4000 at 1/8 is 375 x 500, short on both
  // sides, so 4. A picture smaller than its fit is decoded whole.
  const std::vector<Case> cases{
      {{4096, 3072}, {512, 384}, 8},  // exactly 512 x 384 at 1/8
      {{4095, 3071}, {512, 384}, 8},  // sides round up
      {{4000, 3000}, {512, 384}, 4},  // 500 at 1/8 is too narrow
      {{2000, 1500}, {512, 384}, 2}, {{1000, 750}, {512, 384}, 1},  {{300, 200}, {512, 341}, 1},
      {{1, 5000}, {1, 512}, 8},      {{3000, 4000}, {384, 512}, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jpeg_scale_for(c.stored, c.wanted), c.denominator)
        << c.stored.width << "x" << c.stored.height;
  }
}

TEST(ThumbnailPixels, BlockAverageRoundsTheMeanOfEachBlock) {
  struct Case {
    const char* name;
    DecodedImage in;
    PixelSize size;
    std::vector<int> out;
  };
  std::vector<Case> cases;
  // Blocks of 2 x 2: (0+1+2+3)/4 = 1.5 rounds up to 2, (10+10+11+11)/4 = 10.5 to 11.
  cases.push_back({"gray 4x2 to 2x1",
                   pixels_of(PixelLayout::Gray8, 4, 2, {0, 1, 10, 10, 2, 3, 11, 11}),
                   {2, 1},
                   {2, 2, 2, 11, 11, 11}});
  // Uneven blocks: 3 columns into 2 give blocks of 1 and 2 pixels.
  cases.push_back({"rgb 3x1 to 2x1",
                   pixels_of(PixelLayout::Rgb8, 3, 1, {10, 20, 30, 100, 0, 7, 200, 1, 8}),
                   {2, 1},
                   {10, 20, 30, 150, 1, 8}});
  // Alpha is dropped, not blended: a transparent pixel keeps its colour.
  cases.push_back({"rgba keeps colour under alpha",
                   pixels_of(PixelLayout::Rgba8, 1, 1, {200, 100, 50, 0}),
                   {1, 1},
                   {200, 100, 50}});
  // Growing blends the two nearest source pixels by position.
  cases.push_back({"gray 2x1 to 4x1",
                   pixels_of(PixelLayout::Gray8, 2, 1, {0, 200}),
                   {4, 1},
                   {0, 0, 0, 50, 50, 50, 150, 150, 150, 200, 200, 200}});
  // In the uneven case the second block averages 100 and 200 to 150, 0 and 1 to 0.5, which rounds
  // to 1, and 7 and 8 to 7.5, which rounds to 8. In the growing case the four output centres fall
  // at -0.25, 0.25, 0.75 and 1.25 between the source pixels 0 and 1; the outer two are held at the
  // edge, giving 0, 50, 150 and 200.
  for (const auto& c : cases) {
    const DecodedImage out = block_average_rgb8(c.in, c.size);
    EXPECT_EQ(out.layout, PixelLayout::Rgb8) << c.name;
    EXPECT_EQ(out.width, c.size.width) << c.name;
    EXPECT_EQ(out.height, c.size.height) << c.name;
    EXPECT_EQ(samples_of(out), c.out) << c.name;
  }
}

TEST(ThumbnailPixels, DeepSamplesAreNarrowed) {
  DecodedImage deep;
  deep.width = 2;
  deep.height = 1;
  deep.layout = PixelLayout::Gray16;
  // Two samples of two bytes each; the values are copied in as bytes because the pixel buffer is
  // untyped.
  deep.pixels.resize(4);
  const std::uint16_t values[] = {65535, 0};
  std::memcpy(deep.pixels.data(), values, sizeof values);
  // White and black average to 127.5 in 8-bit terms, which rounds up to 128 and is then spread
  // over the three channels.
  EXPECT_EQ(samples_of(block_average_rgb8(deep, {1, 1})), (std::vector<int>{128, 128, 128}));
}

TEST(ThumbnailFromFile, SizesAndOrientationOfRealFiles) {
  TempDir dir;
  testing::write_jpeg_of(dir.path() / "wide.jpg", marked_corner_rgb(4000, 3000));
  testing::ExifFixture turned_by_exif;
  turned_by_exif.orientation = 6;
  // The same stored pixels as the first file, with just the orientation added, so a difference
  // between the two thumbnails comes from the turn.
  testing::write_jpeg_of(dir.path() / "turned.jpg", marked_corner_rgb(4000, 3000),
                         testing::make_exif_block(turned_by_exif));
  testing::write_solid_png(dir.path() / "small.png", 300, 200, {1, 2, 3});
  testing::write_solid_png(dir.path() / "thin.png", 1, 5000, {9, 9, 9});
  struct Case {
    const char* file;
    PixelSize size;
  };
  const std::vector<Case> cases{
      {"wide.jpg", {512, 384}},
      {"turned.jpg", {384, 512}},
      {"small.png", {512, 341}},
      {"thin.png", {1, 512}},
  };
  for (const auto& c : cases) {
    auto thumbnail = thumbnail_from_file(dir.path() / c.file);
    ASSERT_TRUE(thumbnail) << c.file << ": " << thumbnail.error().message;
    EXPECT_EQ((PixelSize{thumbnail->width, thumbnail->height}), c.size) << c.file;
    EXPECT_EQ(thumbnail->layout, PixelLayout::Rgb8) << c.file;
  }
  // Orientation 6 turns the picture a quarter clockwise: the bright corner
  // moves from the top left to the top right.
  auto wide = thumbnail_from_file(dir.path() / "wide.jpg");
  auto turned = thumbnail_from_file(dir.path() / "turned.jpg");
  // Both results must hold a picture before they are dereferenced below.
  ASSERT_TRUE(wide && turned);
  // The corner was drawn at 240 and the rest at 20; the limits of 200 and 40 leave room for JPEG
  // loss and averaging.
  EXPECT_GT(sample_at(*wide, 10, 10), 200);
  EXPECT_LT(sample_at(*wide, 500, 10), 40);
  // The turned thumbnail is 384 wide, so column 373 is 10 in from the right edge, mirroring column
  // 10 of the unturned one.
  EXPECT_GT(sample_at(*turned, 373, 10), 200);
  EXPECT_LT(sample_at(*turned, 10, 10), 40);
  EXPECT_LT(sample_at(*turned, 373, 500), 40);
}

TEST(ThumbnailFromFile, ScaledJpegDecodeStaysCloseToTheFullDecode) {
  TempDir dir;
  const fs::path photo = dir.path() / "photo.jpg";
  // At 4096 x 3072 a decode at 1/8 lands exactly on the 512 x 384 fit, so the thumbnail can come
  // from the decoder's own reduction, while the reference averages the full picture.
  testing::write_jpeg_of(photo, grainy_rgb(4096, 3072));
  auto scaled = thumbnail_from_file(photo);
  auto full = decode_image_file(photo);
  ASSERT_TRUE(scaled && full);
  const DecodedImage reference = thumbnail_pixels(*full);
  // The sizes must agree before the loop, which reads `scaled` at indexes counted over the
  // reference.
  ASSERT_EQ(scaled->width, reference.width);
  ASSERT_EQ(scaled->height, reference.height);
  double difference = 0;
  for (size_t i = 0; i < reference.pixels.size(); ++i) {
    difference += std::abs(std::to_integer<int>(scaled->pixels[i]) -
                           std::to_integer<int>(reference.pixels[i]));
  }
  // The limit is on the mean difference per sample, two levels out of 255, so single samples may
  // differ by more.
  EXPECT_LE(difference / static_cast<double>(reference.pixels.size()), 2.0);
}

TEST(ThumbnailFromFile, TheJpegDecoderScalesByTheChosenDenominator) {
  TempDir dir;
  const fs::path photo = dir.path() / "photo.jpg";
  testing::write_jpeg_of(photo, grainy_rgb(1001, 603));
  for (const unsigned denominator : {1u, 2u, 4u, 8u}) {
    // The file is opened again for each denominator, so each decode starts at its first byte.
    UniqueFd fd(::open(photo.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    PixelSize asked;
    auto image =
        decode_jpeg(fd.get(), kMaxDecodedImageBytes, 1, [&](std::uint32_t w, std::uint32_t h) {
          asked = {w, h};
          return denominator;
        });
    ASSERT_TRUE(image) << image.error().cause;
    EXPECT_EQ(asked, (PixelSize{1001, 603}));
    // Sides round up: at 8, 1001 gives (1001 + 7) / 8 = 126 and 603 gives 76.
    EXPECT_EQ(image->width, (1001 + denominator - 1) / denominator) << denominator;
    EXPECT_EQ(image->height, (603 + denominator - 1) / denominator) << denominator;
  }
}

TEST(ThumbnailFromFile, UndecodableFilesFail) {
  TempDir dir;
  testing::write_file(dir.path() / "broken.jpg", "\xFF\xD8\xFF\xE0 not really");
  // The name says PNG but the content is plain text, so the extension alone must not make a file
  // acceptable.
  testing::write_file(dir.path() / "text.png", "hello");
  EXPECT_FALSE(thumbnail_from_file(dir.path() / "broken.jpg"));
  EXPECT_FALSE(thumbnail_from_file(dir.path() / "text.png"));
  EXPECT_FALSE(thumbnail_from_file(dir.path() / "missing.jpg"));
}

}  // namespace
}  // namespace tovanel
