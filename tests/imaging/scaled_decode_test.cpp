// Reduced decodes: the M/8 scale chosen, the sizes that come out, EXIF turns
// and the files that always decode whole.
#include "imaging/scaled_decode.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "imaging/image_encoders.hpp"
#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "support/test_images.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The samples cycle through 0 to 180 in steps of 30. The tests look at sizes alone, so the content
// does not matter.
DecodedImage flat_rgb(std::uint32_t width, std::uint32_t height) {
  return testing::image_of(PixelLayout::Rgb8, width, height,
                           [](const testing::SamplePlace& place) { return place.index % 7 * 30; });
}

TEST(ScaledDecode, EighthsAreTheSmallestThatKeepBothSides) {
  // A side at M/8 is rounded up, and both sides must reach the wanted ones. For 1001 x 603, 1/8
  // gives 126 x 76: enough for 126 x 76, but one column short of 127 x 76, which therefore needs
  // 2/8. One short side is enough to raise the scale, as with 701 wanted of 800 in either
  // direction.
  const struct {
    PixelSize stored, wanted;
    unsigned eighths;
  } cases[] = {
      {{6000, 4000}, {3240, 2160}, 5},  // 3750 x 2500; 4/8 gives 3000 x 2000
      {{4000, 3000}, {1440, 1080}, 3},  // 1500 x 1125
      {{4001, 2251}, {1280, 720}, 3},   // 1501 x 845; 2/8 gives 1001
      {{1001, 603}, {126, 76}, 1},      // rounds up: ceil(1001 / 8) = 126
      {{1001, 603}, {127, 76}, 2},     {{1001, 603}, {1001, 603}, 8},
      {{1000, 500}, {1920, 960}, 8},  // an enlargement is never reduced
      {{800, 800}, {701, 1}, 8},      // 7/8 gives 700
      {{800, 800}, {1, 701}, 8},       {{800, 800}, {700, 700}, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jpeg_eighths_for(c.stored, c.wanted), c.eighths)
        << c.stored.width << "x" << c.stored.height << " for " << c.wanted.width << "x"
        << c.wanted.height;
  }
}

TEST(ScaledDecode, ComesOutAtTheChosenScaleAndKnowsTheWholeSize) {
  TempDir dir;
  testing::write_jpeg_of(dir.path() / "wide.jpg", flat_rgb(1001, 603));
  testing::ExifFixture six;
  // Orientation 6 is a quarter turn, so width and height change places between the stored and the
  // upright picture.
  six.orientation = 6;
  // Stored 603 x 1001, upright 1001 x 603.
  testing::write_jpeg_of(dir.path() / "turned.jpg", flat_rgb(603, 1001),
                         testing::make_exif_block(six));
  testing::write_solid_png(dir.path() / "flat.png", 1001, 603, {1, 2, 3});
  // For 300 x 100 from 1001 x 603, eighths can stop at 3/8, which is 376 x 227. Powers of two must
  // go from 2/8, 251 wide and too narrow, straight to 4/8, which is 501 x 302. For the turned file
  // the wanted 700 x 100 means 100 x 700 as stored: 5/8 gives 626 rows, so 6/8 is taken.
  const struct {
    const char* file;
    PixelSize wanted;
    JpegScales scales;
    PixelSize image;
  } cases[] = {
      {"wide.jpg", {300, 100}, JpegScales::Eighths, {376, 227}},  // 3/8
      {"wide.jpg", {300, 100}, JpegScales::PowersOfTwo, {501, 302}},
      {"wide.jpg", {100, 70}, JpegScales::PowersOfTwo, {126, 76}},
      {"wide.jpg", {900, 500}, JpegScales::Eighths, {1001, 603}},
      {"wide.jpg", {2000, 1000}, JpegScales::Eighths, {1001, 603}},
      // The wanted size is upright; the scale is chosen for the stored sides.
      {"turned.jpg", {300, 100}, JpegScales::Eighths, {376, 227}},
      {"turned.jpg", {700, 100}, JpegScales::Eighths, {751, 453}},  // 6/8
      {"flat.png", {100, 70}, JpegScales::Eighths, {1001, 603}},
  };
  for (const auto& c : cases) {
    PixelSize asked;
    // The wanted size is given by a callback, which receives the whole upright size and can derive
    // its answer from it. Here it just records what it was given.
    auto decoded = decode_image_file_at_least(
        dir.path() / c.file,
        [&](PixelSize upright) {
          asked = upright;
          return c.wanted;
        },
        c.scales);
    ASSERT_TRUE(decoded) << c.file << ": " << decoded.error().message;
    // `full` stays the whole upright size whatever scale was decoded, so a caller can tell how far
    // the picture was reduced.
    EXPECT_EQ(decoded->full, (PixelSize{1001, 603})) << c.file;
    EXPECT_EQ((PixelSize{decoded->image.width, decoded->image.height}), c.image)
        << c.file << " for " << c.wanted.width << "x" << c.wanted.height;
    // The PNG comes out whole whatever is wanted, so the test does not require that the callback
    // was asked for it.
    if (std::string(c.file) != "flat.png") {
      EXPECT_EQ(asked, (PixelSize{1001, 603})) << c.file;
    }
  }
}

TEST(ScaledDecode, DamagedAndMissingFilesFail) {
  TempDir dir;
  testing::write_file(dir.path() / "broken.jpg", "\xFF\xD8\xFF\xE0 not really");
  // A wanted size of 1 x 1 is covered by any scale, so a failure must come from the file and not
  // from the size.
  const auto any = [](PixelSize) { return PixelSize{1, 1}; };
  EXPECT_FALSE(decode_image_file_at_least(dir.path() / "broken.jpg", any, JpegScales::Eighths));
  EXPECT_FALSE(decode_image_file_at_least(dir.path() / "missing.jpg", any, JpegScales::Eighths));
}

// A reduced decode would cost little memory, but the file still cannot hold
// the picture it declares: it is refused as the full decode refuses it.
TEST(ScaledDecode, AJpegShortOfItsDeclaredDataIsRefusedAtEveryScale) {
  TempDir dir;
  const auto path = dir.path() / "grey.jpg";
  testing::write_file(path, testing::jpeg_without_data(8000, 8000, 3, true));
  const auto small = [](PixelSize) { return PixelSize{100, 100}; };
  for (const auto scales : {JpegScales::PowersOfTwo, JpegScales::Eighths}) {
    const auto image = decode_image_file_at_least(path, small, scales);
    ASSERT_FALSE(image.has_value());
    // The cause is optional; an absent one becomes an empty text, in which the search finds
    // nothing, so the check fails with a message instead of reading a missing value.
    EXPECT_NE(image.error().cause.value_or("").find("bytes of image data"), std::string::npos)
        << image.error().cause.value_or("");
    const auto strips = open_jpeg_strips_at_least(path, small, scales);
    // Two layers are checked: the outer result must hold a value while the inner one must not. A
    // caller has to test both before using the strips.
    ASSERT_TRUE(strips.has_value());
    EXPECT_FALSE(strips->has_value());
  }
}

}  // namespace
}  // namespace tovanel
