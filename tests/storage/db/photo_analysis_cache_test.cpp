// The photo analysis cache: measuring, reuse while a file is unchanged, EXIF
// facts and the stored row.
#include "storage/db/photo_analysis_cache.hpp"
#include "common/result.hpp"

#include "common/sha256.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <regex>

#include "imaging/image_decoding.hpp"
#include "support/db_fixture.hpp"
#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

using namespace std::chrono;
using testing::DbFixture;

// SHA-256 of the three bytes "abc", used both for the stored file_hash column and for
// file_sha256_hex itself.
constexpr std::string_view kAbcSha256 =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// 2024-05-01T06:07:08.123456700 UTC
system_clock::time_point analysis_time() {
  // The fraction is there so that a fresh result can be told from a reused one: the first carries
  // all nine digits, the second only whole seconds.
  return sys_days{2024y / 5 / 1} + 6h + 7min + 8s + 123456700ns;
}

// The file clock may count from another epoch than the system clock, so the time is converted
// before it is written. Tests set times by hand because the modification time decides about reuse
// and is compared as stored text.
void set_mtime(const std::filesystem::path& file, system_clock::time_point at) {
  std::filesystem::last_write_time(file, file_clock::from_sys(at));
}

// The real decoder, counted.
struct CountingDecoder {
  int calls = 0;
  ImageMeasure measure() {
    // The function captures this, so the decoder must outlive every ImageMeasure it hands out.
    // Functions from repeated calls to measure() share the one counter.
    return [this](const std::filesystem::path& file) {
      ++calls;
      return measure_decoded_image(file);
    };
  }
};

struct AnalysisFixture : DbFixture {
  FixedClock clock{analysis_time()};
  testing::TempDir files;

  // Each file gets the same whole-second modification time, so its stored text has no fraction.
  // Tests that call testing::write_file directly skip this step and get the time of the write.
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    const auto file = files.path() / name;
    testing::write_file(file, bytes);
    set_mtime(file, sys_days{2023y / 12 / 24} + 1h + 2min + 3s);
    return file;
  }
  Result<PhotoMetadata, std::string> analyze(std::string_view photo_id,
                                             const std::filesystem::path& file,
                                             ImageMeasure measure) {
    return get_or_analyze_photo(database, db_folder(), photo_id, file,
                                PhotoAnalysisTools{clock, std::move(measure)});
  }
  // Both arguments are pasted into the SQL as they are, so columns may be a whole expression that
  // joins several values into one text to compare. In such a join a single NULL makes the whole
  // result NULL, which is why nullable columns are wrapped in quote().
  std::string row(std::string_view columns, std::string_view photo_id = "p") {
    return query_text(fmt::format("SELECT {} FROM photo_analysis WHERE photo_id = '{}'", columns,
                                  photo_id))
        .value_or("<no row>");
  }
};

// Ignores the file, so the tests that use it can write plain bytes such as "abc" and still get a
// successful measurement. The size is captured by value and outlives this call.
ImageMeasure fixed_size(std::uint32_t width, std::uint32_t height) {
  return [=](const std::filesystem::path&) { return ImageSize{width, height}; };
}

TEST(PhotoAnalysisCache, OrientationAndAspectRatioFromTheMeasuredSize) {
  struct Case {
    std::uint32_t width, height;
    std::string orientation;
    double aspect;
    std::string stored_aspect;  // the shortest text of the same double
  };
  // The ratio is width by height: 3000 / 4000 gives 0.75. A height of 0 must not divide by zero; 7
  // x 0 is expected to give 7.0, as a height of 1 would, and counts as landscape.
  const std::vector<Case> cases{
      {4000, 3000, "landscape", 1.3333333333333333, "1.3333333333333333"},
      {3000, 4000, "portrait", 0.75, "0.75"},
      {1080, 1080, "square", 1.0, "1.0"},
      {7, 0, "landscape", 7.0, "7.0"},
  };
  AnalysisFixture f;
  const auto file = f.write("abc.bin", "abc");
  int n = 0;
  for (const auto& c : cases) {
    // A fresh id gives each case a row of its own. The file never changes here, so with one shared
    // id the second case would be answered from the first one's row and its size never measured.
    const auto id = fmt::format("p{}", ++n);
    auto metadata = f.analyze(id, file, fixed_size(c.width, c.height));
    ASSERT_TRUE(metadata) << metadata.error();
    EXPECT_EQ(metadata->width, c.width);
    EXPECT_EQ(metadata->height, c.height);
    EXPECT_EQ(metadata->orientation, c.orientation);
    EXPECT_EQ(metadata->aspect_ratio, c.aspect) << c.width << "x" << c.height;
    // typeof yields "real" and the comparison yields 1, so the first case reads "landscape real1".
    // This proves that the ratio is stored as a floating-point number, even for 1.0, and equals
    // the literal without rounding.
    EXPECT_EQ(f.row(fmt::format("orientation || ' ' || typeof(aspect_ratio) || (aspect_ratio = {})",
                                c.stored_aspect),
                    id),
              c.orientation + " real1");
  }
  // The other columns of the row, from a file without EXIF.
  EXPECT_EQ(f.row("source_path", "p1"), file.string());
  EXPECT_EQ(f.row("file_size || ' ' || file_mtime || ' ' || file_hash", "p1"),
            fmt::format("3 2023-12-24T01:02:03+00:00 {}", kAbcSha256));
  // quote() turns NULL into the text NULL, so five empty columns become five words in a row.
  EXPECT_EQ(f.row("quote(gps_latitude) || quote(gps_longitude) || quote(camera_make) || "
                  "quote(camera_model) || quote(capture_device)",
                  "p1"),
            "NULLNULLNULLNULLNULL");
}

// One file goes through all the steps and the decoder's count tells what happened: 1 after the
// first analysis, still 1 on reuse, 2 after a new time, 3 after a new path, and still 3 when that
// path is repeated.
TEST(PhotoAnalysisCache, UnchangedFileIsDecodedOnceAndChangesForceANewAnalysis) {
  AnalysisFixture f;
  const auto file = f.write("a.png", testing::encode_image(testing::gradient_pixels(6, 4, 3),
                                                           testing::FixtureFormat::Png));
  CountingDecoder decoder;

  auto first = f.analyze("p", file, decoder.measure());
  ASSERT_TRUE(first) << first.error();
  // A fresh analysis returns the clock's time in full, not what the database wrote.
  EXPECT_EQ(first->analyzed_at, "2024-05-01T06:07:08.123456700+00:00");
  EXPECT_EQ(f.row("file_mtime"), "2023-12-24T01:02:03+00:00");

  auto second = f.analyze("p", file, decoder.measure());
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(decoder.calls, 1);
  // Reused: the stored time is the database's own text.
  EXPECT_TRUE(std::regex_match(second->analyzed_at.value_or(""),
                               std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
      << second->analyzed_at.value_or("none");
  // The time of analysis is the one field allowed to differ between a fresh and a reused result,
  // so it is copied over and the comparison covers all the others.
  auto expected = *first;
  expected.analyzed_at = second->analyzed_at;
  EXPECT_EQ(*second, expected);

  // Same content, newer modification time (with a fraction of a second).
  set_mtime(file, sys_days{2024y / 1 / 2} + 3h + 4min + 5s + 600ms);
  // Bytes and size are as before, so the modification time alone forces this decode.
  ASSERT_TRUE(f.analyze("p", file, decoder.measure()));
  EXPECT_EQ(decoder.calls, 2);
  EXPECT_EQ(f.row("file_mtime"), "2024-01-02T03:04:05.600+00:00");

  // Another spelling of the same file is another source path.
  ASSERT_TRUE(f.analyze("p", file.parent_path() / "." / file.filename(), decoder.measure()));
  // The extra "." names the same file on disk, but source paths are compared by their spelling.
  // The new analysis stores this spelling, so the next call with it finds a match and the count
  // stays at 3.
  EXPECT_EQ(decoder.calls, 3);
  ASSERT_TRUE(f.analyze("p", file.parent_path() / "." / file.filename(), decoder.measure()));
  EXPECT_EQ(decoder.calls, 3);
}

TEST(PhotoAnalysisCache, StoredRowsThatCannotBeReused) {
  struct Case {
    std::string name;
    std::string change_sql;
    bool analysed_again;
  };
  // A row is reused only if it has an orientation and a width and its size and time match the
  // file. A missing aspect ratio or hash does not spoil it, so the last case expects one
  // measurement.
  const std::vector<Case> cases{
      {"unchanged", "", false},
      {"no orientation", "orientation = NULL", true},
      {"no width", "width = NULL", true},
      {"another size", "file_size = 99", true},
      {"no file time", "file_mtime = NULL", true},
      {"no aspect ratio, no EXIF, no hash", "aspect_ratio = NULL, file_hash = NULL", false},
  };
  AnalysisFixture f;
  const auto file = f.write("abc.bin", "abc");
  for (const auto& c : cases) {
    // Each case needs an empty table: a usable row left by the case before would answer the first
    // call, and the count would be one too low.
    f.exec("DELETE FROM photo_analysis");
    int calls = 0;
    const ImageMeasure counted = [&](const std::filesystem::path&) {
      ++calls;
      return ImageSize{2, 1};
    };
    ASSERT_TRUE(f.analyze("p", file, counted));
    if (!c.change_sql.empty()) f.exec("UPDATE photo_analysis SET " + c.change_sql);
    ASSERT_TRUE(f.analyze("p", file, counted)) << c.name;
    EXPECT_EQ(calls, c.analysed_again ? 2 : 1) << c.name;
  }
  // A value of the wrong type is an error, not a stale row: the call fails although the
  // measurement it was given would succeed.
  f.exec("UPDATE photo_analysis SET width = 'wide'");
  EXPECT_FALSE(f.analyze("p", file, fixed_size(1, 1)));
}

TEST(PhotoAnalysisCache, ExifOrientationPositionAndCamera) {
  // Each coordinate is degrees, minutes and seconds as numerator and denominator, so {48, 10}
  // stands for 4.8 seconds. The reference letters carry the sign.
  testing::GpsFixture south_west{
      .latitude = {{{33, 1}, {52, 1}, {48, 10}}},
      .latitude_ref = "S",
      .longitude = {{{151, 1}, {12, 1}, {36, 1}}},
      .longitude_ref = "W",
  };
  const auto jpeg =
      testing::encode_image(testing::gradient_pixels(8, 6, 3), testing::FixtureFormat::Jpeg);
  AnalysisFixture f;
  testing::ExifFixture camera;
  // EXIF orientation 6 asks for a quarter turn, which swaps the measured sides.
  camera.orientation = 6;
  camera.make = "Canon";
  camera.model = "EOS R5";
  camera.gps = south_west;
  const auto turned =
      f.write("turned.jpg", testing::jpeg_with_exif(jpeg, testing::make_exif_block(camera)));
  CountingDecoder decoder;
  auto metadata = f.analyze("p", turned, decoder.measure());
  ASSERT_TRUE(metadata) << metadata.error();
  EXPECT_EQ(metadata->width, 6u);  // turned a quarter: 8 x 6 becomes 6 x 8
  EXPECT_EQ(metadata->height, 8u);
  EXPECT_EQ(metadata->orientation, "portrait");
  EXPECT_EQ(metadata->aspect_ratio, 0.75);
  // South and west make the value negative: 33 + 52/60 + 4.8/3600 gives about -33.868, and the
  // longitude gives -151.21.
  EXPECT_DOUBLE_EQ(*metadata->gps_latitude, -(33 + 52 / 60.0 + 4.8 / 3600));
  EXPECT_DOUBLE_EQ(*metadata->gps_longitude, -(151 + 12 / 60.0 + 36 / 3600.0));
  // The double quotes are part of the value, and capture_device joins the two quoted texts with a
  // space.
  EXPECT_EQ(metadata->camera_make, "\"Canon\"");
  EXPECT_EQ(metadata->camera_model, "\"EOS R5\"");
  EXPECT_EQ(metadata->capture_device, "\"Canon\" \"EOS R5\"");
  // The two comparisons each give 1 for a negative coordinate, hence the "11" at the end.
  EXPECT_EQ(f.row("width || 'x' || height || ' ' || capture_device || ' ' || (gps_latitude < 0) "
                  "|| (gps_longitude < 0)"),
            "6x8 \"Canon\" \"EOS R5\" 11");

  // Make without model; a position in the north-east stays positive.
  testing::GpsFixture north_east = south_west;
  // The numbers are the same as before, so a change of sign can come only from the letters.
  north_east.latitude_ref = "N";
  north_east.longitude_ref = "E";
  testing::ExifFixture make_only;
  make_only.make = "Canon";
  make_only.gps = north_east;
  const auto plain =
      f.write("plain.jpg", testing::jpeg_with_exif(jpeg, testing::make_exif_block(make_only)));
  auto other = f.analyze("q", plain, decoder.measure());
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(other->width, 8u);
  EXPECT_GT(*other->gps_latitude, 33.0);
  EXPECT_GT(*other->gps_longitude, 151.0);
  EXPECT_EQ(other->camera_make, "\"Canon\"");
  EXPECT_EQ(other->camera_model, std::nullopt);
  // The device needs both make and model; a make alone is kept in its own column but leaves the
  // device empty.
  EXPECT_EQ(other->capture_device, std::nullopt);
  EXPECT_EQ(f.row("quote(capture_device)", "q"), "NULL");
}

TEST(PhotoAnalysisCache, FailuresWriteNothing) {
  AnalysisFixture f;
  // A missing file fails before the database is touched.
  auto missing = f.analyze("p", f.files.path() / "missing.jpg", fixed_size(1, 1));
  ASSERT_FALSE(missing);
  EXPECT_FALSE(std::filesystem::exists(f.file()));

  // The name ends in .jpg but the content is text, so the failure comes from the bytes and not
  // from the extension.
  const auto text = f.write("notes.jpg", "just some text");
  auto not_image = f.analyze("p", text, measure_decoded_image);
  ASSERT_FALSE(not_image);
  EXPECT_EQ(f.query_int("SELECT count(*) FROM photo_analysis"), 0);

  // A stale row stays when the new content does not decode, and when the file goes.
  const auto photo = f.write("photo.png", testing::encode_image(testing::gradient_pixels(4, 3, 3),
                                                                testing::FixtureFormat::Png));
  ASSERT_TRUE(f.analyze("p", photo, measure_decoded_image));
  // The new text differs in size from the PNG, so the stored row no longer matches and a decode is
  // tried. Its failure must leave the old row in place.
  testing::write_file(photo, "broken now");
  EXPECT_FALSE(f.analyze("p", photo, measure_decoded_image));
  EXPECT_EQ(f.row("width || 'x' || height"), "4x3");
  std::filesystem::remove(photo);
  // The row still holds this photo's path, yet it is not served once the file is gone.
  EXPECT_FALSE(f.analyze("p", photo, measure_decoded_image));
  EXPECT_EQ(f.row("width || 'x' || height"), "4x3");
}

TEST(PhotoAnalysisCache, ACameraJpegIsMeasuredFromItsHeaderAndOthersByTheirDecode) {
  const auto rgb = testing::gradient_pixels(40, 30, 3);
  const std::string jpeg = testing::encode_image(rgb, testing::FixtureFormat::Jpeg);
  testing::TempDir dir;
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  };
  // The cut PNG keeps 60 bytes, more than the 33 of its signature and header chunk, so its size
  // could still be read there. It fails because a PNG is decoded, while a JPEG cut in half still
  // gives 40 x 30.
  const std::vector<Case> cases = {
      {"a JPEG", jpeg, std::pair{40u, 30u}},
      // Its renders decode it, and fail on the damage; the measure needs only the header.
      {"a JPEG whose data is cut short", jpeg.substr(0, jpeg.size() / 2), std::pair{40u, 30u}},
      {"a PNG, decoded", testing::encode_image(rgb, testing::FixtureFormat::Png),
       std::pair{40u, 30u}},
      {"a PNG cut short, decoded",
       testing::encode_image(rgb, testing::FixtureFormat::Png).substr(0, 60), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = dir.path() / "photo";
    testing::write_file(file, c.bytes);
    const auto measured = measure_decoded_image(file);
    // Presence is asserted first, since the lines below read the value whenever a size is
    // expected.
    ASSERT_EQ(measured.has_value(), c.size.has_value());
    if (c.size) {
      EXPECT_EQ(measured->width, c.size->first);
      EXPECT_EQ(measured->height, c.size->second);
    }
  }
}

// A HEIC too is measured from its boxes, without a decode of its own; a file
// that is none is refused.
TEST(PhotoAnalysisCache, AHeicIsMeasuredFromItsBoxes) {
  testing::TempDir dir;
  const auto png = dir.path() / "source.png";
  testing::write_file(
      png, testing::encode_image(testing::gradient_pixels(64, 48, 3), testing::FixtureFormat::Png));
  const auto heic = dir.path() / "photo.heic";
  ASSERT_TRUE(testing::make_heic(png, heic));
  const auto measured = measure_decoded_image(heic);
  ASSERT_TRUE(measured) << measured.error();
  EXPECT_EQ(measured->width, 64u);
  EXPECT_EQ(measured->height, 48u);
  // The size taken from the boxes must agree with a full decode; otherwise stored dimensions would
  // not fit the pixels later shown.
  const auto decoded = decode_image_file(heic);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, measured->width);
  EXPECT_EQ(decoded->height, measured->height);

  const auto junk = dir.path() / "junk.heic";
  testing::write_file(junk, "not a picture");
  EXPECT_FALSE(measure_decoded_image(junk));
}

TEST(PhotoAnalysisCache, OneRowPerPhotoTheLastFileWins) {
  AnalysisFixture f;
  const auto thumbnail = f.write("t.bin", "abc");
  const auto original = f.write("o.bin", "abcd");
  ASSERT_TRUE(f.analyze("p", thumbnail, fixed_size(40, 30)));
  // The same photo id with another path does not match the stored row, so the file is measured and
  // replaces it: 4000 wide and 4 bytes, where the thumbnail had 40 and 3.
  ASSERT_TRUE(f.analyze("p", original, fixed_size(4000, 3000)));
  EXPECT_EQ(f.query_int("SELECT count(*) FROM photo_analysis"), 1);
  EXPECT_EQ(f.row("source_path || ' ' || width || ' ' || file_size"),
            original.string() + " 4000 4");
}

TEST(PhotoAnalysisCache, FileHash) {
  testing::TempDir dir;
  testing::write_file(dir.path() / "abc", "abc");
  // 65536 + 5 = 65541 bytes, so a short tail remains that must enter the hash as well.
  testing::write_file(dir.path() / "big", std::string((1 << 16) + 5, 'x'));
  EXPECT_EQ(file_sha256_hex(dir.path() / "abc"), kAbcSha256);
  // Longer than one read.
  EXPECT_EQ(file_sha256_hex(dir.path() / "big"),
            "42edf7c3947675cad2376a05333eb72c73e854e1402ca80b567b4b06372beb86");
  // A file that cannot be opened gives no value, not the hash of empty input.
  EXPECT_FALSE(file_sha256_hex(dir.path() / "missing").has_value());
}

}  // namespace
}  // namespace tovanel
