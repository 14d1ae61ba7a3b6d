/*
 * Checks what can be told about a picture from its header: the peak bytes a whole decode would
 * hold, and the upright size of a JPEG. Each table row is written to a temporary file, the
 * function is asked about its path, and the optional answer is compared whole, so std::nullopt is
 * an expected result like any number. Some fixtures have no pixel data at all, which shows that
 * the answer comes from the header.
 */
#include "imaging/decode_footprint.hpp"

#include <gtest/gtest.h>

#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::FixtureFormat;

// A peak is the finished picture plus whatever must be in memory beside it. At 40 x 30 the RGB
// picture takes 3600 bytes; turning it needs a second buffer, so 7200. The progressive file adds a
// two-byte coefficient for each of its 3600 samples, which makes 10800.
TEST(DecodeFootprint, TheHeaderTellsWhatAWholeDecodeHolds) {
  const auto oriented = [](std::uint16_t orientation) {
    testing::ExifFixture fields;
    fields.orientation = orientation;
    return testing::make_exif_block(fields);
  };
  // Orientation 6 is a quarter turn, which swaps the sides. Orientation 2 mirrors left to right,
  // which keeps them and can be done by swapping pixels within a row.
  const std::string exif_turned = oriented(6);
  const std::string exif_mirrored = oriented(2);
  const auto rgb = testing::gradient_pixels(40, 30, 3);
  const auto gray = testing::gradient_pixels(40, 30, 1);
  const auto rgba = testing::gradient_pixels(40, 30, 4);
  struct Case {
    std::string name;
    std::string file_name;
    std::string bytes;
    // Empty where the header gives no estimate, as for the GIF, the text and the JPEG that ends
    // before its frame header.
    std::optional<std::uint64_t> peak;
  };
  const std::uint64_t pixels = 40 * 30;
  // The file's name and its content vary apart from each other: a JPEG called a.png must still be
  // counted as a JPEG, at 3 bytes a pixel and not at the PNG's 8. The cut JPEG is built with an
  // explicit length of 10, because its fifth byte is a zero that would end a C string.
  const std::vector<Case> cases = {
      {"an RGB JPEG", "a.jpg", testing::encode_image(rgb, FixtureFormat::Jpeg), pixels * 3},
      {"a gray JPEG", "a.jpg", testing::encode_image(gray, FixtureFormat::Jpeg), pixels},
      {"a JPEG turned upright into a second buffer", "a.jpg",
       testing::jpeg_with_exif(testing::encode_image(rgb, FixtureFormat::Jpeg), exif_turned),
       pixels * 6},
      {"a JPEG mirrored in place", "a.jpg",
       testing::jpeg_with_exif(testing::encode_image(rgb, FixtureFormat::Jpeg), exif_mirrored),
       pixels * 3},
      {"a progressive JPEG and its coefficients", "a.jpg", testing::progressive_jpeg(rgb),
       pixels * 3 + pixels * 3 * 2},
      {"a JPEG named otherwise", "a.png", testing::encode_image(rgb, FixtureFormat::Jpeg),
       pixels * 3},
      {"a large frame without data", "big.jpg", testing::jpeg_without_data(6000, 4000, 3, false),
       std::uint64_t{6000} * 4000 * 3},
      {"an RGBA PNG", "a.png", testing::encode_image(rgba, FixtureFormat::Png), pixels * 4 * 2},
      {"a PNG that only claims its size", "a.png", testing::png_header_claiming(5000, 3000),
       std::uint64_t{5000} * 3000 * 4 * 2},
      {"a GIF", "a.gif", testing::encode_image(rgb, FixtureFormat::Gif), std::nullopt},
      {"not a picture", "a.jpg", "nothing to see", std::nullopt},
      {"a JPEG cut before its frame", "a.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10),
       std::nullopt},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir.path() / c.file_name;
    testing::write_file(file, c.bytes);
    EXPECT_EQ(whole_decode_peak_bytes(file), c.peak);
  }
  // A file that is not there gives no estimate, the same answer as an unreadable one.
  EXPECT_EQ(whole_decode_peak_bytes(dir.path() / "missing.jpg"), std::nullopt);
}

// Sizes are upright ones: a stored 40 x 30 with orientation 6 comes back as 30 x 40, while a
// mirrored one keeps its sides. An empty answer does not mean a bad file, since the CMYK and
// arithmetic-coded JPEGs and the PNG get it too; it means that this function leaves the file to
// others.
TEST(DecodeFootprint, TheHeaderOfACameraJpegTellsItsUprightSize) {
  const auto oriented = [](std::uint16_t orientation) {
    testing::ExifFixture fields;
    fields.orientation = orientation;
    return testing::make_exif_block(fields);
  };
  const auto rgb = testing::gradient_pixels(40, 30, 3);
  const auto gray = testing::gradient_pixels(40, 30, 1);
  auto cmyk = testing::gradient_pixels(40, 30, 4);
  // Four bands alone do not say CMYK, as the RGBA fixture of the test above has four as well; the
  // flag tells the writer which is meant.
  cmyk.cmyk = true;
  const std::string jpeg = testing::encode_image(rgb, FixtureFormat::Jpeg);
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<PixelSize> size;
  };
  const std::vector<Case> cases = {
      {"an RGB JPEG", jpeg, PixelSize{40, 30}},
      {"a gray JPEG", testing::encode_image(gray, FixtureFormat::Jpeg), PixelSize{40, 30}},
      {"a JPEG turned a quarter", testing::jpeg_with_exif(jpeg, oriented(6)), PixelSize{30, 40}},
      {"a JPEG mirrored", testing::jpeg_with_exif(jpeg, oriented(2)), PixelSize{40, 30}},
      {"a progressive JPEG", testing::progressive_jpeg(rgb), PixelSize{40, 30}},
      {"a CMYK JPEG, for the general decoder", testing::encode_image(cmyk, FixtureFormat::Jpeg),
       std::nullopt},
      {"an arithmetic-coded JPEG, left to the decode", testing::jpeg_without_data(64, 48, 3, true),
       std::nullopt},
      {"a JPEG too large to decode", testing::jpeg_without_data(30000, 30000, 3, false),
       std::nullopt},
      {"a JPEG cut before its frame", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10),
       std::nullopt},
      {"a PNG", testing::encode_image(rgb, FixtureFormat::Png), std::nullopt},
      {"not a picture", "nothing to see", std::nullopt},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One name serves all cases, each overwriting the last, so the PNG and the text also pose as
    // a.jpg and only the content can tell them apart.
    const fs::path file = dir.path() / "a.jpg";
    testing::write_file(file, c.bytes);
    EXPECT_EQ(jpeg_upright_size(file), c.size);
  }
  EXPECT_EQ(jpeg_upright_size(dir.path() / "missing.jpg"), std::nullopt);
}

// The estimate is 7 bytes for each pixel, so 64 x 48 gives 21504. A file that has just the name of
// a HEIC gives none.
TEST(DecodeFootprint, AHeicFileCountsItsPixelsAndTheDecodersPlanes) {
  testing::TempDir dir;
  const fs::path png = dir.path() / "source.png";
  testing::write_file(
      png, testing::encode_image(testing::gradient_pixels(64, 48, 3), FixtureFormat::Png));
  const fs::path heic = dir.path() / "photo.heic";
  // The converter reads the PNG from disk, so that file is written first. Without a HEIC file the
  // expectation below would say nothing about the estimate, hence the assertion.
  ASSERT_TRUE(testing::make_heic(png, heic));
  EXPECT_EQ(whole_decode_peak_bytes(heic), std::uint64_t{64} * 48 * 7);
  testing::write_file(dir.path() / "broken.heic", "not a heif file");
  EXPECT_EQ(whole_decode_peak_bytes(dir.path() / "broken.heic"), std::nullopt);
}

}  // namespace
}  // namespace tovanel
