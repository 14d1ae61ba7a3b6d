// Copies of JPEG thumbnails for the tiles they cover: the scale chosen, and
// the files served as they are.
#include "imaging/cover_copy.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "imaging/jpeg_decoder.hpp"
#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "support/test_images.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

DecodedImage rgb(std::uint32_t width, std::uint32_t height) {
  return testing::image_of(PixelLayout::Rgb8, width, height,
                           [](const testing::SamplePlace& place) { return place.index % 11 * 20; });
}

// The size of the copy's picture, decoded, once its file is found as long as
// it says.
PixelSize decoded_size(const CoverCopy& copy) {
  // Seeking to the end tells the file's length; a failed seek gives -1, which the cast turns into
  // a huge number that no real size equals. The descriptor must then go back to its start, or the
  // decoder would begin at the end. A wrong length or a failed decode both give a default
  // PixelSize, which the callers' comparison reports.
  if (static_cast<std::uint64_t>(::lseek(copy.fd.get(), 0, SEEK_END)) != copy.size) return {};
  ::lseek(copy.fd.get(), 0, SEEK_SET);
  auto decoded = decode_jpeg(copy.fd.get(), kMaxDecodedImageBytes);
  if (!decoded) return {};
  return {decoded->width, decoded->height};
}

// The shorter side becomes exactly the side asked for and the longer one follows in proportion,
// rounded up. Nothing caps the longer side: 1 x 512 for 100 becomes 100 x 51200.
TEST(CoverCopy, TheShorterSideCoversTheSquare) {
  const struct {
    PixelSize full;
    std::uint32_t side;
    PixelSize covering;
  } cases[] = {
      {{512, 341}, 240, {361, 240}},  // 240 x 512 / 341 = 360.3, rounded up
      {{341, 512}, 240, {240, 361}},
      {{512, 512}, 120, {120, 120}},
      {{1, 512}, 100, {100, 51200}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(covering_size(c.full, c.side), c.covering) << c.full.width << "x" << c.full.height;
  }
}

// Scales go in eighths, and the shorter side decides. For 120, 3/8 of 341 is 127.9, so 128 rows,
// while 2/8 would leave only 86. The tall picture gives the wide one's result with its sides
// swapped.
TEST(CoverCopy, AThumbnailComesAtTheSmallestScaleThatStillCovers) {
  TempDir dir;
  testing::write_jpeg_of(dir.path() / "wide.jpg", rgb(512, 341));
  testing::write_jpeg_of(dir.path() / "tall.jpg", rgb(341, 512));
  const struct {
    const char* file;
    std::uint32_t side;
    PixelSize copy;
  } cases[] = {
      {"wide.jpg", 240, {384, 256}},  // 6/8: 5/8 gives 213 rows
      {"wide.jpg", 120, {192, 128}},  // 3/8
      {"wide.jpg", 1, {64, 43}},      // 1/8, each side rounded up
      {"tall.jpg", 240, {256, 384}},
  };
  for (const auto& c : cases) {
    const auto copy = jpeg_copy_covering(dir.path() / c.file, c.side);
    ASSERT_TRUE(copy) << c.file << " for " << c.side;
    // Read from its start, as it is served.
    EXPECT_EQ(::lseek(copy->fd.get(), 0, SEEK_CUR), 0);
    // This comes after the check of the offset, because decoded_size moves the descriptor it
    // shares with the copy.
    EXPECT_EQ(decoded_size(*copy), c.copy) << c.file << " for " << c.side;
  }
}

// No copy is the answer in each case, whether the file is a good picture or not. At side 341 even
// 7/8 of wide.jpg has just 299 rows, so nothing below full size covers the square.
TEST(CoverCopy, FilesTheDctCannotReduceAsStoredServeAsTheyAre) {
  TempDir dir;
  testing::write_jpeg_of(dir.path() / "wide.jpg", rgb(512, 341));
  testing::ExifFixture six;
  // The orientation alone makes the difference: tall.jpg above has the same stored size and does
  // get a copy.
  six.orientation = 6;
  testing::write_jpeg_of(dir.path() / "turned.jpg", rgb(341, 512), testing::make_exif_block(six));
  testing::write_solid_png(dir.path() / "flat.png", 512, 341, {1, 2, 3});
  // The first bytes are a true JPEG start, so looking at the signature is not enough to turn this
  // file away.
  testing::write_file(dir.path() / "broken.jpg", "\xFF\xD8\xFF\xE0 not really");
  const struct {
    const char* file;
    std::uint32_t side;
    const char* why;
  } cases[] = {
      {"wide.jpg", 341, "no smaller scale covers it"},
      {"wide.jpg", 0, "no side"},
      {"turned.jpg", 120, "an orientation to apply"},
      {"flat.png", 120, "no JPEG"},
      {"broken.jpg", 120, "damaged"},
      {"missing.jpg", 120, "no file"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(jpeg_copy_covering(dir.path() / c.file, c.side)) << c.why;
  }
}

}  // namespace
}  // namespace tovanel
