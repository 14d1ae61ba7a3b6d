/*
 * Checks that EXIF fields survive the way from a file to ExifAttributes. Blocks with known fields
 * are built in memory, put into the containers under test, written out and read back by path;
 * expect_fields then compares them with the values from fixture_fields. One test skips the files
 * and parses a block directly, and the last covers how values are turned into text.
 */
#include "imaging/exif_reader.hpp"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include "imaging/vips_runtime.hpp"
#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::FixtureFormat;

// These values are repeated as literals in expect_fields and in the HEIF test, so a change here
// has to be made there too. Members not set keep the fixture's defaults.
testing::ExifFixture fixture_fields() {
  testing::ExifFixture fields;
  fields.orientation = 6;
  fields.make = "Canon";
  fields.model = "EOS R5";
  return fields;
}
const testing::ExifFixture kFields = fixture_fields();

// The assertions leave this helper only, not the test that called it. Callers therefore make it
// the last step of a case.
void expect_fields(const std::optional<ExifAttributes>& attributes) {
  ASSERT_TRUE(attributes.has_value());
  const ExifValue* orientation = attributes->find(ExifDirectory::Primary, exif_tag::kOrientation);
  ASSERT_NE(orientation, nullptr);
  // The type is checked before std::get, which throws when the variant holds another alternative.
  // A tag with a single number still comes as a list, here of one.
  ASSERT_TRUE(std::holds_alternative<ExifShorts>(*orientation));
  EXPECT_EQ(std::get<ExifShorts>(*orientation).values, std::vector<std::uint16_t>{6});
  const ExifValue* make = attributes->find(ExifDirectory::Primary, exif_tag::kMake);
  ASSERT_NE(make, nullptr);
  EXPECT_EQ(exif_display_text(*make), "\"Canon\"");
}

// The same block goes into each container, so a failing case points at the search through that
// container and not at the parsing of the fields.
TEST(ReadExifAttributes, FindsTheBlockInEveryContainer) {
  testing::TempDir dir;
  const auto pixels = testing::gradient_pixels(8, 8, 3);
  const std::string block = testing::make_exif_block(kFields);
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"a.jpg", testing::jpeg_with_exif(testing::encode_image(pixels, FixtureFormat::Jpeg), block)},
      {"a.png", testing::png_with_exif(testing::encode_image(pixels, FixtureFormat::Png), block)},
      {"a.webp",
       testing::webp_with_exif(testing::encode_image(pixels, FixtureFormat::Webp), block)},
      // A TIFF file is its own EXIF structure: the block is a whole (pixel-less) TIFF.
      {"a.tif", block},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir.path() / c.name;
    testing::write_file(path, c.content);
    expect_fields(read_exif_attributes(path));
  }
}

TEST(ReadExifAttributes, ReadsTiffDirectoriesPlacedAfterThePixels) {
  testing::TempDir dir;
  // libvips writes its TIFF directory after the image data.
  const auto pixels = testing::gradient_pixels(300, 200, 3);
  ASSERT_TRUE(ensure_vips_started());
  const std::string tiff = testing::encode_image(pixels, FixtureFormat::Tiff);
  const fs::path path = dir.path() / "scan.tif";
  testing::write_file(path, tiff);
  const auto attributes = read_exif_attributes(path);
  ASSERT_TRUE(attributes.has_value());
  EXPECT_NE(attributes->find(ExifDirectory::Primary, 256), nullptr);  // ImageWidth
}

// The block makes two trips, into a JPEG and from there into the HEIF file by conversion. Only the
// make is looked up afterwards, not the orientation.
TEST(ReadExifAttributes, FindsTheHeifExifItem) {
  testing::TempDir dir;
  // heif-enc carries a JPEG's EXIF block over into the HEIF file.
  const fs::path jpeg = dir.path() / "source.jpg";
  testing::write_file(
      jpeg, testing::jpeg_with_exif(
                testing::encode_image(testing::gradient_pixels(16, 16, 3), FixtureFormat::Jpeg),
                testing::make_exif_block(kFields)));
  const fs::path heic = dir.path() / "photo.heic";
  ASSERT_TRUE(testing::make_heic(jpeg, heic));
  const auto attributes = read_exif_attributes(heic);
  ASSERT_TRUE(attributes.has_value());
  const ExifValue* make = attributes->find(ExifDirectory::Primary, exif_tag::kMake);
  ASSERT_NE(make, nullptr);
  EXPECT_EQ(exif_display_text(*make), "\"Canon\"");
}

// The plain pictures are valid and merely carry no EXIF block; they get the same empty result as
// the damaged, cut, empty and missing files. A caller cannot tell these apart by the result.
TEST(ReadExifAttributes, NoneWithoutAReadableBlock) {
  testing::TempDir dir;
  const auto pixels = testing::gradient_pixels(8, 8, 3);
  const std::string jpeg = testing::encode_image(pixels, FixtureFormat::Jpeg);
  // Only the first byte is changed, so the container around the block is intact and the refusal
  // has to come from parsing the block itself.
  std::string damaged = testing::make_exif_block(kFields);
  damaged[0] = 'X';  // no byte-order mark
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"plain.jpg", jpeg},
      {"plain.png", testing::encode_image(pixels, FixtureFormat::Png)},
      {"damaged.jpg", testing::jpeg_with_exif(jpeg, damaged)},
      {"cut.jpg", testing::jpeg_with_exif(jpeg, testing::make_exif_block(kFields)).substr(0, 30)},
      {"empty.jpg", ""},
      {"notes.txt", "not an image at all"},
  };
  for (const auto& c : cases) {
    const fs::path path = dir.path() / c.name;
    testing::write_file(path, c.content);
    EXPECT_FALSE(read_exif_attributes(path).has_value()) << c.name;
  }
  EXPECT_FALSE(read_exif_attributes(dir.path() / "missing.jpg").has_value());
}

TEST(ReadExifAttributes, ReadsTheGpsDirectory) {
  testing::ExifFixture fields;
  fields.gps =
      testing::GpsFixture{{{{37, 1}, {30, 1}, {0, 1}}}, "S", {{{122, 1}, {15, 1}, {0, 1}}}, "W"};
  const std::string block = testing::make_exif_block(fields);
  // The parser wants unsigned bytes, so the string's storage is viewed as such. The span owns
  // nothing; block has to live through the call, which it does.
  const auto attributes = parse_exif_block(
      std::span(reinterpret_cast<const std::uint8_t*>(block.data()), block.size()));
  ASSERT_TRUE(attributes.has_value());
  const ExifValue* latitude = attributes->find(ExifDirectory::Gps, exif_tag::kGpsLatitude);
  ASSERT_NE(latitude, nullptr);
  ASSERT_TRUE(std::holds_alternative<ExifRationals>(*latitude));
  EXPECT_EQ(std::get<ExifRationals>(*latitude).values.size(), 3u);
  const ExifValue* reference = attributes->find(ExifDirectory::Gps, exif_tag::kGpsLatitudeRef);
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(std::get<ExifAscii>(*reference).strings, std::vector<std::string>{"S"});
}

// A quote or a backslash gets a backslash before it. Bytes outside printable ASCII become \x and
// two hex digits, one byte at a time, so the two UTF-8 bytes of an accented letter give two
// escapes and a tab gives \x09. Several values are joined by a comma and a space, and fractions
// stay fractions, even 37/1.
TEST(ExifDisplayText, QuotesAndEscapesAscii) {
  const struct {
    ExifValue value;
    std::string text;
  } cases[] = {
      {ExifAscii{{"Canon"}}, "\"Canon\""},
      {ExifAscii{{"say \"hi\"\\"}}, "\"say \\\"hi\\\"\\\\\""},
      {ExifAscii{{"caf\xc3\xa9\t"}}, "\"caf\\xc3\\xa9\\x09\""},
      {ExifAscii{{"A", "B"}}, "\"A\", \"B\""},
      {ExifShorts{{1, 2}}, "1, 2"},
      {ExifRationals{{{37, 1}, {5, 2}}}, "37/1, 5/2"},
  };
  for (const auto& c : cases) EXPECT_EQ(exif_display_text(c.value), c.text);
}

}  // namespace
}  // namespace tovanel
