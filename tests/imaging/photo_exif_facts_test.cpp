/*
 * Writes small image files into a temporary folder and checks the camera and position facts read
 * back from them. One encoded JPEG is joined with a full EXIF block and then with one that holds
 * just a make, and a PNG written without EXIF comes last. The facts are optional values, so what
 * must be absent is checked as well as what must be present.
 */
#include "imaging/photo_exif_facts.hpp"

#include <gtest/gtest.h>

#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;

TEST(ReadPhotoExifFacts, CameraAndSignedPosition) {
  testing::TempDir dir;
  const std::string jpeg =
      testing::encode_image(testing::gradient_pixels(8, 8, 3), testing::FixtureFormat::Jpeg);
  testing::ExifFixture full;
  full.make = "Canon";
  full.model = "EOS \"R5\"";
  // Degrees, minutes and seconds are given as fractions. S and W make the result negative: 33, 52,
  // 0 gives -(33 + 52/60), about -33.867, and 151, 12, 36 gives -151.21.
  full.gps =
      testing::GpsFixture{{{{33, 1}, {52, 1}, {0, 1}}}, "S", {{{151, 1}, {12, 1}, {36, 1}}}, "W"};
  testing::ExifFixture make_only;
  make_only.make = "Canon";

  const fs::path full_path = dir.path() / "full.jpg";
  testing::write_file(full_path, testing::jpeg_with_exif(jpeg, testing::make_exif_block(full)));
  const PhotoExifFacts facts = read_photo_exif_facts(full_path);
  EXPECT_EQ(facts.camera_make, "\"Canon\"");
  // The text comes back inside quotes, with the quotes it already held escaped by a backslash.
  EXPECT_EQ(facts.camera_model, "\"EOS \\\"R5\\\"\"");
  EXPECT_EQ(facts.capture_device(), "\"Canon\" \"EOS \\\"R5\\\"\"");
  ASSERT_TRUE(facts.gps_latitude.has_value());
  EXPECT_DOUBLE_EQ(*facts.gps_latitude, -(33.0 + 52.0 / 60.0));
  ASSERT_TRUE(facts.gps_longitude.has_value());
  EXPECT_DOUBLE_EQ(*facts.gps_longitude, -((151.0 + 12.0 / 60.0) + 36.0 / 3600.0));

  const fs::path make_path = dir.path() / "make.jpg";
  testing::write_file(make_path,
                      testing::jpeg_with_exif(jpeg, testing::make_exif_block(make_only)));
  const PhotoExifFacts partial = read_photo_exif_facts(make_path);
  EXPECT_EQ(partial.camera_make, "\"Canon\"");
  EXPECT_FALSE(partial.camera_model.has_value());
  // A make without a model gives no device at all, not a half-filled one.
  EXPECT_FALSE(partial.capture_device().has_value());
  EXPECT_FALSE(partial.gps_latitude.has_value());

  const fs::path plain_path = dir.path() / "plain.png";
  testing::write_file(plain_path, testing::encode_image(testing::gradient_pixels(8, 8, 3),
                                                        testing::FixtureFormat::Png));
  const PhotoExifFacts none = read_photo_exif_facts(plain_path);
  EXPECT_FALSE(none.camera_make || none.camera_model || none.gps_latitude || none.gps_longitude);
}

}  // namespace
}  // namespace tovanel
