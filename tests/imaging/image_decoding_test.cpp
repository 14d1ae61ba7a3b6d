#include "imaging/image_decoding.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/image_fixtures.hpp"
#include "support/measured_run.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::FixtureFormat;

TEST(ImageFileExtension, Table) {
  const struct {
    const char* path;
    std::optional<std::string> extension;
  } cases[] = {
      {"/p/photo.JPG", "jpg"},
      {"/p/archive.tar.HeIc", "heic"},
      {"/p/.hidden", std::nullopt},
      {"/p/noext", std::nullopt},
      {"/p/trailing.", ""},
      {"/p.d/noext", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"/p/bad.\xff\xfe", std::nullopt},
      {"/p/사진.PNG", "png"},
  };
  for (const auto& c : cases) EXPECT_EQ(image_file_extension(c.path), c.extension) << c.path;
}

// A gray 3 x 2 grid of 8 x 8 cells, one level per cell, saved as JPEG:
//   A B C
//   D E F
constexpr int kCell = 8;
constexpr double kLevels[] = {20, 60, 100, 140, 180, 220};  // A..F

std::string grid_jpeg() {
  testing::FixturePixels pixels{3 * kCell, 2 * kCell, 1, 8, {}, false};
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width; ++x) {
      pixels.samples.push_back(kLevels[(y / kCell) * 3 + x / kCell]);
    }
  }
  return testing::encode_image(pixels, FixtureFormat::Jpeg);
}

// The cell letters of a decoded grid, row by row.
std::string cells_of(const DecodedImage& image) {
  std::string out;
  for (std::uint32_t cy = 0; cy < image.height / kCell; ++cy) {
    if (cy > 0) out += '/';
    for (std::uint32_t cx = 0; cx < image.width / kCell; ++cx) {
      const size_t at = size_t(cy * kCell + kCell / 2) * image.width + cx * kCell + kCell / 2;
      const int value = static_cast<int>(image.pixels[at]);
      char letter = '?';
      for (int i = 0; i < 6; ++i) {
        if (std::abs(value - kLevels[i]) <= 8) letter = static_cast<char>('A' + i);
      }
      out += letter;
    }
  }
  return out;
}

testing::ExifFixture orientation_fields(std::uint16_t orientation) {
  testing::ExifFixture fields;
  fields.orientation = orientation;
  return fields;
}

TEST(DecodeImageFile, AppliesEveryExifOrientation) {
  testing::TempDir dir;
  const std::string jpeg = grid_jpeg();
  const struct {
    std::uint16_t orientation;
    std::string cells;
  } cases[] = {
      {1, "ABC/DEF"},  {2, "CBA/FED"},  {3, "FED/CBA"},  {4, "DEF/ABC"}, {5, "AD/BE/CF"},
      {6, "DA/EB/FC"}, {7, "FC/EB/DA"}, {8, "CF/BE/AD"}, {0, "ABC/DEF"}, {9, "ABC/DEF"},
  };
  for (const auto& c : cases) {
    const fs::path path = dir.path() / ("o" + std::to_string(c.orientation) + ".jpg");
    testing::write_file(
        path,
        testing::jpeg_with_exif(jpeg, testing::make_exif_block(orientation_fields(c.orientation))));
    const auto image = decode_image_file(path);
    ASSERT_TRUE(image.has_value()) << c.orientation;
    EXPECT_EQ(image->layout, PixelLayout::Gray8);
    EXPECT_EQ(cells_of(*image), c.cells) << "orientation " << c.orientation;
  }
}

TEST(DecodeImageFile, LeavesTheImageAsStoredWithoutAUsableOrientation) {
  testing::TempDir dir;
  const std::string jpeg = grid_jpeg();
  std::string damaged = testing::make_exif_block(orientation_fields(6));
  damaged.resize(12);  // the directory is cut off
  testing::ExifFixture as_long;
  as_long.orientation_as_long = 6;
  testing::ExifFixture make_only;
  make_only.make = "Canon";
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"plain.jpg", jpeg},
      {"damaged.jpg", testing::jpeg_with_exif(jpeg, damaged)},
      {"long.jpg", testing::jpeg_with_exif(jpeg, testing::make_exif_block(as_long))},
      {"no-orientation.jpg", testing::jpeg_with_exif(jpeg, testing::make_exif_block(make_only))},
  };
  for (const auto& c : cases) {
    const fs::path path = dir.path() / c.name;
    testing::write_file(path, c.content);
    const auto image = decode_image_file(path);
    ASSERT_TRUE(image.has_value()) << c.name;
    EXPECT_EQ(cells_of(*image), "ABC/DEF") << c.name;
  }
}

TEST(DecodeImageFile, QuarterTurnsSwapWidthAndHeight) {
  testing::TempDir dir;
  const std::string jpeg =
      testing::encode_image(testing::gradient_pixels(40, 30, 3), FixtureFormat::Jpeg);
  for (const std::uint16_t orientation : {6, 8}) {
    const fs::path path = dir.path() / ("turned" + std::to_string(orientation) + ".jpg");
    testing::write_file(path, testing::jpeg_with_exif(
                                  jpeg, testing::make_exif_block(orientation_fields(orientation))));
    const auto image = decode_image_file(path);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 30u);
    EXPECT_EQ(image->height, 40u);
    EXPECT_EQ(image->layout, PixelLayout::Rgb8);
  }
}

TEST(DecodeImageFile, OrientationKeepsDeepLayouts) {
  testing::TempDir dir;
  const auto pixels = testing::gradient_pixels(4, 2, 3, 16);
  const fs::path path = dir.path() / "deep.png";
  testing::write_file(path,
                      testing::png_with_exif(testing::encode_image(pixels, FixtureFormat::Png),
                                             testing::make_exif_block(orientation_fields(6))));
  const auto image = decode_image_file(path);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->layout, PixelLayout::Rgb16);
  ASSERT_EQ(image->width, 2u);
  ASSERT_EQ(image->height, 4u);
  // Source (0, 0) lands at (H - 1 - 0, 0) = (1, 0).
  std::uint16_t red = 0;
  std::memcpy(&red, image->pixels.data() + 1 * 6, 2);
  EXPECT_EQ(red, pixels.samples[0]);
}

// `jpeg` with its frame header (the first `frame` marker) claiming another size.
std::string claiming_size(std::string jpeg, std::string_view frame, std::uint16_t width,
                          std::uint16_t height) {
  const size_t sof = jpeg.find(frame);
  if (sof == std::string::npos) return {};
  for (const auto& [at, value] : {std::pair{sof + 5, height}, std::pair{sof + 7, width}}) {
    jpeg[at] = static_cast<char>(value >> 8);
    jpeg[at + 1] = static_cast<char>(value & 0xFF);
  }
  return jpeg;
}

// A progressive JPEG claiming 13000 x 13000 RGB pixels: the pixels come within
// the limit, but not beside the coefficients of every block.
std::string progressive_bomb() {
  return claiming_size(testing::progressive_jpeg(testing::gradient_pixels(16, 16, 3)), "\xff\xc2",
                       13000, 13000);
}

// `bytes` put in before the first `marker` of `jpeg`.
std::string insert_before(std::string jpeg, std::string_view marker, const std::string& bytes) {
  const size_t at = marker == "\xff\xd9" ? jpeg.rfind(marker) : jpeg.find(marker);
  return at == std::string::npos ? std::string() : jpeg.insert(at, bytes);
}

TEST(DecodeImageFile, HostileAndDamagedFiles) {
  testing::TempDir dir;
  const std::string photo =
      testing::encode_image(testing::gradient_pixels(256, 192, 3), FixtureFormat::Jpeg);
  ASSERT_GT(photo.find("\xff\xda"), 0u);
  ASSERT_LT(photo.find("\xff\xda"), photo.size() * 3 / 10);  // the cut lands in the scan
  const auto turned_png = [](std::uint16_t orientation) {
    // 8200 x 8200 RGBA: 269 MB, half the limit and a little more.
    return testing::png_with_exif(testing::png_header_claiming(8200, 8200),
                                  testing::make_exif_block(orientation_fields(orientation)));
  };
  struct Case {
    std::string name;
    std::string content;
    bool decodes = false;
    std::string cause_holds = {};  // a part of the failure's cause
  };
  std::vector<Case> cases = {
      {"bomb.jpg", progressive_bomb(), false, "limit"},
      // Refused at the scan past the limit, not after decoding all of them.
      {"scans.jpg", testing::progressive_jpeg(testing::gradient_pixels(256, 256, 3), 1000), false,
       "scans"},
      {"progressive.jpg", testing::progressive_jpeg(testing::gradient_pixels(256, 192, 3)), true},
      {"hundred-scans.jpg", testing::progressive_jpeg(testing::gradient_pixels(256, 192, 3), 100),
       true},
      {"101-scans.jpg", testing::progressive_jpeg(testing::gradient_pixels(256, 192, 3), 101),
       false, "scans"},
      // 10000 x 10000 RGB: 300 MB, and as much again for the quarter turn.
      {"turned.jpg",
       testing::jpeg_with_exif(claiming_size(photo, "\xff\xc0", 10000, 10000),
                               testing::make_exif_block(orientation_fields(6))),
       false, "limit"},
      {"cut.jpg", photo.substr(0, photo.size() * 3 / 10) + "\xff\xd9", false,
       "premature end of data segment"},
      // A photo whose JPEG strip ends early: libtiff fills in the rest, as
      // it does for any picture that its data could hold.
      {"short-strip.tif",
       testing::tiff_of_one_strip(256, 192, 3, 7, photo.substr(0, photo.size() * 6 / 10)), true},
      // Stray bytes before a marker, which libjpeg warns of and cameras write.
      {"junk-before-frame.jpg", insert_before(photo, "\xff\xc0", std::string(4, '\0')), true},
      // More than the entropy decoder reads ahead, so that libjpeg sees them as stray too.
      {"junk-before-end.jpg", insert_before(photo, "\xff\xd9", std::string(32, '\x5a')), true},
      {"turned.png", turned_png(6), false, "limit"},
      // Mirrored and upside-down pictures are turned within their own buffer:
      // this one fails for its 16 bytes of pixel data, not for the memory limit.
      {"mirrored.png", turned_png(3), false, "bytes of image data"},
      {"short.gif", "GIF8", false, "end of file"},
      // A screen of 8 x 11776 and a frame at 10200,255 of 2048 x 11565: the
      // decoder's canvas grows to 12248 x 11820.
      {"frame-off-screen.gif",
       std::string("\x47\x49\x46\x38\x37\x61\x08\x00\x00\x2e\x00\x00\xff\x2c\xd8\x27\xff"
                   "\x00\x00\x08\x2d\x2d\x3e\x00\x00\x59",
                   26),
       false, "limit"},
      // The same with a version the decoder does not check ("GIF<7a").
      {"odd-version.gif",
       std::string("\x47\x49\x46\x3c\x37\x61\x08\x00\x00\x2e\x00\x00\xff\x2c\xd8\x27\xff"
                   "\x00\x00\x08\x2d\x2d\x3e\x00\x00\x59",
                   26),
       false, "limit"},
      {"short.webp", "RIFF", false, "end of file"},
  };
  for (const char* extension : {"jpg", "jpeg", "png", "webp", "gif", "bmp", "tif", "tiff", "ico"}) {
    cases.push_back({std::string("empty.") + extension, "", false, "end of file"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.content.empty() && !c.name.starts_with("empty"));
    const fs::path path = dir.path() / c.name;
    testing::write_file(path, c.content);
    const auto image = decode_image_file(path);
    if (c.decodes) {
      EXPECT_TRUE(image.has_value()) << image.error().cause.value_or("");
      if (image) {
        EXPECT_EQ(image->width, 256u);
      }
      continue;
    }
    EXPECT_FALSE(image.has_value());
    if (image) continue;
    EXPECT_EQ(image.error().message, "failed to decode source image: " + path.string());
    EXPECT_TRUE(image.error().cause.has_value());
    if (!image.error().cause) continue;
    EXPECT_NE(image.error().cause->find(c.cause_holds), std::string::npos) << *image.error().cause;
    if (c.cause_holds != "limit") {
      EXPECT_EQ(image.error().cause->find("limit"), std::string::npos) << *image.error().cause;
    }
  }
}

TEST(DecodeImageFile, AProgressiveBombIsRefusedBeforeItTakesMemory) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "bomb.jpg";
  testing::write_file(path, progressive_bomb());
  const auto run = testing::run_measured([&] {
    const auto image = decode_image_file(path);
    return image.has_value() ? 0 : 1;
  });
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->result, 1);
  EXPECT_LT(run->peak_growth, std::uint64_t{100} << 20);
}

std::string little_16(unsigned value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}
std::string little_32(std::uint32_t value) {
  return little_16(value & 0xFFFF) + little_16(value >> 16);
}
std::string big_32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>((value >> 16) & 0xFF),
          static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

// A GIF with a screen of 4 x 4 and one frame: its LZW code size, and `data`
// as its image data sub-blocks (none: the file ends after the code size).
std::string gif_of_one_frame(unsigned left, unsigned top, unsigned width, unsigned height,
                             const std::string& data) {
  return "GIF89a" + little_16(4) + little_16(4) + std::string("\x80\0\0", 3) +
         std::string("\0\0\0\xff\xff\xff", 6) + "\x2c" + little_16(left) + little_16(top) +
         little_16(width) + little_16(height) + std::string("\0\x02", 2) + data;
}

// A TIFF of one 8000 x 8000 RGB strip of `strip` bytes whose directory is
// then changed: `edit` gets the file and the offset of each field's entry.
std::string edited_tiff(std::uint16_t compression, const std::string& strip,
                        const std::function<void(std::string&, std::size_t)>& edit) {
  std::string tiff = testing::tiff_of_one_strip(8000, 8000, 3, compression, strip);
  // The directory at byte 8: its count, then the fields of tiff_of_one_strip
  // in tag order: width, height, bits, compression, photometric, strip
  // offsets, samples, rows per strip, strip byte counts, planar layout.
  const auto field = [](std::size_t index) { return 10 + 12 * index; };
  edit(tiff, field(0));
  return tiff;
}

void put_little(std::string& bytes, std::size_t at, std::uint64_t value, unsigned size) {
  for (unsigned i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A BigTIFF of one 8000 x 8000 RGB strip of `strip` bytes.
std::string big_tiff(std::uint16_t compression, const std::string& strip) {
  const std::vector<std::pair<std::uint16_t, std::uint64_t>> fields = {
      {256, 8000}, {257, 8000}, {258, 8},    {259, compression},  {262, 2},
      {273, 0},    {277, 3},    {278, 8000}, {279, strip.size()}, {284, 1}};
  const std::size_t strip_at = 16 + 8 + fields.size() * 20 + 8;
  std::string out("II\x2b\0\x08\0\0\0", 8);
  out += std::string(8, '\0');
  put_little(out, 8, 16, 8);
  std::string count(8, '\0');
  put_little(count, 0, fields.size(), 8);
  out += count;
  for (const auto& [tag, value] : fields) {
    std::string entry(20, '\0');
    put_little(entry, 0, tag, 2);
    put_little(entry, 2, 16, 2);  // LONG8
    put_little(entry, 4, 1, 8);
    put_little(entry, 12, tag == 273 ? strip_at : value, 8);
    out += entry;
  }
  return out + std::string(8, '\0') + strip;
}

// `webp`, a lossy one, with its key frame declaring `width` x `height`.
std::string webp_claiming(std::string webp, std::uint16_t width, std::uint16_t height) {
  const std::size_t chunk = webp.find("VP8 ");
  if (chunk == std::string::npos) return {};
  put_little(webp, chunk + 8 + 6, width, 2);
  put_little(webp, chunk + 8 + 8, height, 2);
  // An extended file's canvas must name the same size.
  if (const std::size_t canvas = webp.find("VP8X"); canvas != std::string::npos) {
    put_little(webp, canvas + 12, width - 1u, 3);
    put_little(webp, canvas + 15, height - 1u, 3);
  }
  return webp;
}

// A GIF of `screen` and then `blocks` (extensions and frames) and the trailer.
std::string gif_of(unsigned screen_width, unsigned screen_height, const std::string& blocks) {
  return "GIF89a" + little_16(screen_width) + little_16(screen_height) + std::string(3, '\0') +
         blocks + ";";
}

// One frame without colour table, of a single pixel's data.
std::string gif_frame(unsigned left, unsigned top, unsigned width, unsigned height) {
  return "\x2c" + little_16(left) + little_16(top) + little_16(width) + little_16(height) +
         std::string("\0\x02\x02\x44\x01\x00", 6);
}

// Files of a few bytes whose headers declare far more than their data can
// hold: each refused without taking what it declares, measured apart in a
// child. Each would cost 180 MB to 2 GB, and most decoded as a grey picture.
TEST(DecodeImageFile, FilesFarShortOfTheirDeclaredDataAreRefusedWithinBoundedMemory) {
  testing::TempDir dir;
  const std::string one_pixel = std::string("\x02\x4c\x01\x00;", 5);
  const std::string webp_header = "RIFF" + little_32(0x7ffffff0) + "WEBP" + "VP8X" + little_32(10) +
                                  std::string("\x20\0\0\0\x3f\0\0\x2f\0\0", 10);
  const fs::path heic_source = dir.path() / "source.png";
  testing::write_file(
      heic_source, testing::encode_image(testing::gradient_pixels(16, 16, 3), FixtureFormat::Png));
  ASSERT_TRUE(testing::make_heic(heic_source, dir.path() / "made.heic"));
  std::string heic = testing::read_file(dir.path() / "made.heic");
  const size_t meta = heic.find("meta");
  ASSERT_NE(meta, std::string::npos);
  heic.replace(meta - 4, 4, big_32(0x7fffffff));
  // A lossy WebP from the encoder users have, its key frame declaring 99 megapixels.
  const fs::path lossy = dir.path() / "lossy.webp";
  ASSERT_TRUE(testing::run_program(
      {"vips", "copy", heic_source.string(), lossy.string() + "[Q=50,strip]"}));
  const std::string key_frame = webp_claiming(testing::read_file(lossy), 6915, 14334);
  ASSERT_FALSE(key_frame.empty());

  const struct {
    const char* name;
    std::string content;
    const char* cause_holds;  // none: the library's own words
  } cases[] = {
      // After a 5 x 3 header, 12 bytes of a text chunk that declares 2 GiB.
      {"text.png",
       testing::png_header_claiming(5, 3).substr(0, 33) + big_32(0x7fffffff) + "tEXt" +
           std::string("Comment\0abcd", 12),
       "past the end of the file"},
      {"header.png", testing::png_header_claiming(8000, 8000), "bytes of image data"},
      {"frame.gif", gif_of_one_frame(0, 0, 8000, 8000, one_pixel), "bytes of image data"},
      {"ends-at-once.gif", gif_of_one_frame(0, 0, 8000, 8000, ""), "bytes of image data"},
      {"far-pixel.gif", gif_of_one_frame(5000, 5000, 1, 1, one_pixel), "bytes of image data"},
      {"huffman.jpg", testing::jpeg_without_data(8000, 8000, 3, false), "bytes of image data"},
      {"arithmetic.jpg", testing::jpeg_without_data(8000, 8000, 3, true), "bytes of image data"},
      {"rows.bmp", testing::bmp_file({5000, 4000, 24, 0, {}, ""}), "bytes of image data"},
      {"runs.bmp", testing::bmp_file({5000, 4000, 8, 1, {{0, 0, 0}, {9, 9, 9}}, {"\0\1", 2}}),
       "bytes of image data"},
      {"jpeg.tif",
       testing::tiff_of_one_strip(8000, 8000, 3, 7,
                                  testing::jpeg_without_data(8000, 8000, 3, true)),
       "bytes of image data"},
      {"rows.tif", testing::tiff_of_one_strip(8000, 8000, 3, 1, std::string(4, '\0')),
       "bytes of image data"},
      // The decoder takes an empty first sub-block as the extension's own.
      {"past-empty-extension.gif",
       gif_of(1, 1, std::string("\x21\xf9\x00\x00", 4) + gif_frame(12999, 12999, 1, 1)), nullptr},
      // Within the limit, so that the bound is what refuses them.
      {"no-width.gif", gif_of(1800, 1, gif_frame(0, 0, 0, 30000)), "bytes of image data"},
      {"one-wide.gif", gif_of(1700, 1, gif_frame(0, 0, 1, 30000)), "bytes of image data"},
      {"unknown-extension.gif",
       gif_of(1, 1, std::string("\x21\x33\x00\x00", 4) + gif_frame(6999, 6999, 1, 1)),
       "bytes of image data"},
      // TIFF files whose strips cannot be told apart, or of compressions
      // without a bound of their own: judged over the whole file.
      {"no-strips.tif",
       edited_tiff(1, std::string(4, '\0'),
                   [](std::string& t, std::size_t f) {
                     put_little(t, f + 5 * 12 + 4, 0, 4);
                     put_little(t, f + 8 * 12 + 4, 0, 4);
                   }),
       "bytes of image data"},
      {"no-counts.tif",
       edited_tiff(8, std::string(4, '\0'),
                   [](std::string& t, std::size_t f) { put_little(t, f + 8 * 12, 281, 2); }),
       "bytes of image data"},
      {"miscounted.tif",
       edited_tiff(8, std::string(4, '\0'),
                   [](std::string& t, std::size_t f) { put_little(t, f + 8 * 12 + 4, 2, 4); }),
       "bytes of image data"},
      {"zero-count.tif",
       edited_tiff(8, std::string(4, '\0'),
                   [](std::string& t, std::size_t f) { put_little(t, f + 8 * 12 + 8, 0, 4); }),
       "bytes of image data"},
      {"signed-width.tif",
       edited_tiff(1, std::string(4, '\0'),
                   [](std::string& t, std::size_t f) { put_little(t, f + 2, 9, 2); }),
       "bytes of image data"},
      {"big.tif", big_tiff(8, std::string(4, '\0')), "bytes of image data"},
      {"zstd.tif", testing::tiff_of_one_strip(8000, 8000, 3, 50000, std::string(4, '\0')),
       "bytes of image data"},
      {"lzma.tif", testing::tiff_of_one_strip(8000, 8000, 3, 34925, std::string(4, '\0')),
       "bytes of image data"},
      {"webp.tif", testing::tiff_of_one_strip(8000, 8000, 3, 50001, std::string(4, '\0')),
       "bytes of image data"},
      {"key-frame.webp", key_frame, "bytes of image data"},
      {"riff.webp", webp_header, nullptr},
      {"chunk.webp", webp_header + "ICCP" + little_32(0x7ffffff0) + "abcd", nullptr},
      {"meta.heic", heic, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir.path() / c.name;
    testing::write_file(path, c.content);
    const auto run = testing::run_measured([&] { return decode_image_file(path) ? 0 : 1; });
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->result, 1);
    EXPECT_LT(run->peak_growth, std::uint64_t{100} << 20);
    if (run->result != 1 || run->peak_growth >= std::uint64_t{100} << 20) continue;
    const auto image = decode_image_file(path);
    ASSERT_FALSE(image.has_value());
    ASSERT_TRUE(image.error().cause.has_value());
    if (c.cause_holds != nullptr) {
      EXPECT_NE(image.error().cause->find(c.cause_holds), std::string::npos)
          << *image.error().cause;
    }
  }
}

// The densest files real encoders make, flat pictures at their best
// compression, hold their pictures: none comes near the bounds the refusals
// above draw.
TEST(DecodeImageFile, FlatPicturesAtTheirCodecsDensestStillDecode) {
  testing::TempDir dir;
  const struct {
    const char* name;
    std::vector<std::string> options;
  } cases[] = {
      {"flat.png", {"-quality", "95"}},
      {"flat.gif", {}},
      {"flat.jpg", {"-quality", "75"}},
      {"flat-deflate.tif", {"-compress", "Zip"}},
      {"flat-lzw.tif", {"-compress", "LZW"}},
      {"flat-packbits.tif", {"-compress", "RLE"}},
      {"flat-jpeg.tif", {"-compress", "JPEG"}},
      {"flat-fax4.tif", {"-monochrome", "-compress", "Group4"}},
      {"flat-fax3.tif", {"-monochrome", "-compress", "Fax"}},
      {"flat-runs.bmp", {"-colors", "2", "-compress", "RLE"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir.path() / c.name;
    std::vector<std::string> argv = {"convert", "-size", "3000x2000", "xc:white"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(path.extension() == ".bmp" ? "BMP3:" + path.string() : path.string());
    ASSERT_TRUE(testing::run_program(argv));
    const auto image = decode_image_file(path);
    ASSERT_TRUE(image.has_value()) << image.error().cause.value_or("");
    EXPECT_EQ(image->width, 3000u);
    EXPECT_EQ(image->height, 2000u);
  }
}

// Legitimate pictures of 20 to 48 megapixels (and a 12-megapixel sky), flat
// and smooth, in every format and every coding the decoders take, made by
// the encoders users have: none is refused by the bounds that refuse the
// files above. The densest show how far each bound stands from real files:
// a flat arithmetic-coded JPEG holds 48 megapixels in 3 bytes of scan data,
// a lossy WebP 560 pixels a byte, a progressive Huffman-coded JPEG 255.
TEST(DecodeImageFile, FlatAndSmoothPicturesOfEveryCodingDecode) {
  testing::TempDir dir;
  // The source pictures, 8 bits a sample, made once each.
  const auto source = [&](const std::string& size, const std::string& picture) {
    const fs::path path =
        dir.path() / (size + "-" + std::to_string(std::hash<std::string>{}(picture)) + ".ppm");
    if (!fs::exists(path)) {
      EXPECT_TRUE(
          testing::run_program({"convert", "-size", size, picture, "-depth", "8", path.string()}));
    }
    return path.string();
  };
  const std::string flat = "xc:#808080";
  const std::string white = "xc:white";
  const std::string sky = "gradient:#87ceeb-#ffffff";
  struct Case {
    const char* name;
    std::string size;
    std::string picture;
    // The program that makes the file from the source, then the file's name.
    std::vector<std::string> make;
    std::uint32_t width;
    std::uint32_t height;
  };
  const auto cjpeg = [](std::vector<std::string> options) {
    options.insert(options.begin(), "cjpeg");
    options.push_back("-outfile");
    return options;
  };
  const std::vector<Case> cases{
      {"huffman.jpg", "6000x4000", flat, cjpeg({"-quality", "75"}), 6000, 4000},
      {"huffman-optimised.jpg", "6000x4000", white, cjpeg({"-optimize", "-quality", "10"}), 6000,
       4000},
      {"huffman-grey.jpg", "6000x4000", flat, cjpeg({"-grayscale", "-optimize"}), 6000, 4000},
      {"progressive.jpg", "6000x4000", sky, cjpeg({"-progressive", "-quality", "10"}), 6000, 4000},
      {"progressive-grey.jpg", "6000x4000", flat, cjpeg({"-progressive", "-grayscale"}), 6000,
       4000},
      {"restarts.jpg", "6000x4000", flat, cjpeg({"-restart", "1", "-quality", "10"}), 6000, 4000},
      {"restart-each-block.jpg", "6000x4000", white, cjpeg({"-restart", "1B"}), 6000, 4000},
      {"arithmetic-sky.jpg", "4000x3000", sky, cjpeg({"-arithmetic", "-quality", "75"}), 4000,
       3000},
      {"arithmetic-sky-low.jpg", "6000x4000", sky, cjpeg({"-arithmetic", "-quality", "10"}), 6000,
       4000},
      {"arithmetic-flat.jpg", "6000x4000", white, cjpeg({"-arithmetic", "-quality", "75"}), 6000,
       4000},
      {"arithmetic-grey.jpg", "8000x6000", flat, cjpeg({"-arithmetic", "-grayscale"}), 8000, 6000},
      {"arithmetic-444.jpg", "6000x4000", sky,
       cjpeg({"-arithmetic", "-sample", "1x1", "-quality", "10"}), 6000, 4000},
      {"arithmetic-progressive.jpg", "6000x4000", flat,
       cjpeg({"-arithmetic", "-progressive", "-quality", "10"}), 6000, 4000},
      {"arithmetic-restarts.jpg", "6000x4000", sky,
       cjpeg({"-arithmetic", "-restart", "1", "-quality", "10"}), 6000, 4000},
      {"flat.png", "6000x4000", flat, {"convert", "-quality", "95"}, 6000, 4000},
      {"sky.png", "6000x4000", sky, {"convert", "-quality", "95"}, 6000, 4000},
      {"flat.gif", "6000x4000", flat, {"convert"}, 6000, 4000},
      {"sky.gif", "6000x4000", sky, {"convert"}, 6000, 4000},
      // The decoder's canvas is the frame's rectangle, far beyond a 2048 x 2048 screen.
      {"far-frame.gif", "100x100", flat, {"convert", "-repage", "6000x6000+5800+5800"}, 5900, 5900},
      {"lossy.webp", "6000x4000", flat, {"vips", "copy"}, 6000, 4000},
      {"lossy-low.webp", "6000x4000", white, {"vips", "copy", "[Q=1]"}, 6000, 4000},
      {"lossy-sky.webp", "6000x4000", sky, {"vips", "copy", "[Q=100]"}, 6000, 4000},
      {"lossless.webp", "6000x4000", flat, {"vips", "copy", "[lossless]"}, 6000, 4000},
      {"lossless-sky.webp", "6000x4000", sky, {"vips", "copy", "[lossless]"}, 6000, 4000},
      {"none.tif", "6000x4000", flat, {"convert", "-compress", "None"}, 6000, 4000},
      {"deflate.tif", "6000x4000", flat, {"convert", "-compress", "Zip"}, 6000, 4000},
      {"lzw.tif", "6000x4000", sky, {"convert", "-compress", "LZW"}, 6000, 4000},
      {"packbits.tif", "6000x4000", flat, {"convert", "-compress", "RLE"}, 6000, 4000},
      {"jpeg.tif", "6000x4000", flat, {"convert", "-compress", "JPEG"}, 6000, 4000},
      {"fax4.tif",
       "8000x6000",
       white,
       {"convert", "-monochrome", "-compress", "Group4"},
       8000,
       6000},
      {"fax3.tif", "8000x6000", white, {"convert", "-monochrome", "-compress", "Fax"}, 8000, 6000},
      {"lzma.tif", "6000x4000", flat, {"convert", "-compress", "LZMA"}, 6000, 4000},
      {"zstd.tif", "6000x4000", flat, {"vips", "copy", "[compression=zstd]"}, 6000, 4000},
      {"webp.tif", "6000x4000", flat, {"vips", "copy", "[compression=webp]"}, 6000, 4000},
      {"tiled-deflate.tif",
       "6000x4000",
       flat,
       {"vips", "copy", "[compression=deflate,tile,tile-width=512,tile-height=512]"},
       6000,
       4000},
      {"runs.bmp",
       "6000x4000",
       white,
       {"convert", "-colors", "2", "-compress", "RLE", "BMP3:"},
       6000,
       4000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir.path() / c.name;
    // cjpeg takes the source last, convert first and its options between,
    // vips its options after the output's name.
    const std::string input = source(c.size, c.picture);
    std::vector<std::string> argv = c.make;
    if (argv.front() == "cjpeg") {
      argv.insert(argv.end(), {path.string(), input});
    } else if (argv.front() == "vips") {
      const std::string options = argv.size() > 2 ? argv.back() : "";
      argv.resize(2);
      argv.insert(argv.end(), {input, path.string() + options});
    } else {
      std::string prefix;
      if (argv.back().ends_with(":")) {
        prefix = argv.back();
        argv.pop_back();
      }
      argv.insert(argv.begin() + 1, input);
      argv.push_back(prefix + path.string());
    }
    ASSERT_TRUE(testing::run_program(argv));
    const auto image = decode_image_file(path);
    EXPECT_TRUE(image.has_value()) << image.error().cause.value_or("");
    if (!image) continue;
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
  }
}

std::string from_hex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

// A 40 x 30 WebP whose lossless alpha is damaged: its decode fails, and fails
// each time, where it once came out as a picture of memory nothing wrote in
// about one decode of four.
TEST(DecodeImageFile, ADamagedWebpFailsTheSameWayEveryTime) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "damaged-alpha.webp";
  testing::write_file(
      path, from_hex("524946468600000057454250565038580a000000100000002700001d0000414c50480a0000"
                     "000107f6cc88084444ff0356503820560000003004009d012a28001e003f1176b4522c2725"
                     "22aab80c018022096800cc87d61409ffe0131b86527c82c000feea792146e4e2bac98fff8d"
                     "87f475c3e6fc279d77f4fd04c9b42fc00b9313d98616be1d1d14a8ba000000"));
  int decoded = 0;
  for (int i = 0; i < 100; ++i) {
    const auto image = decode_image_file(path);
    if (image) {
      ++decoded;
      continue;
    }
    EXPECT_NE(image.error().cause.value_or("").find("unable to read pixels"), std::string::npos)
        << image.error().cause.value_or("");
  }
  EXPECT_EQ(decoded, 0);
}

class HeicDecoding : public ::testing::Test {
 protected:
  // A 12 x 8 HEIC made from a JPEG that carries orientation 6.
  fs::path make_heic(const std::string& name) {
    const fs::path jpeg = dir_.path() / "source.jpg";
    testing::write_file(
        jpeg, testing::jpeg_with_exif(
                  testing::encode_image(testing::gradient_pixels(12, 8, 3), FixtureFormat::Jpeg),
                  testing::make_exif_block(orientation_fields(6))));
    const fs::path heic = dir_.path() / name;
    EXPECT_TRUE(testing::make_heic(jpeg, heic));
    return heic;
  }
  testing::TempDir dir_;
};

TEST_F(HeicDecoding, DecodesToRgbaWithoutTheOrientationStep) {
  for (const char* name : {"photo.heic", "PHOTO.HEIC", "photo.heif"}) {
    const fs::path heic = make_heic(name);
    const auto image = decode_image_file(heic);
    ASSERT_TRUE(image.has_value()) << name << ": " << image.error().message;
    EXPECT_EQ(image->layout, PixelLayout::Rgba8);
    EXPECT_EQ(image->width, 12u) << name;
    EXPECT_EQ(image->height, 8u) << name;
    ASSERT_EQ(image->pixels.size(), 12u * 8u * 4u);
    EXPECT_EQ(static_cast<int>(image->pixels[3]), 255);  // opaque alpha
  }
}

TEST_F(HeicDecoding, AHeicNamedJpgGoesToTheGeneralDecoderAndFails) {
  const fs::path heic = make_heic("photo.heic");
  const fs::path renamed = dir_.path() / "photo.jpg";
  fs::rename(heic, renamed);
  const auto image = decode_image_file(renamed);
  ASSERT_FALSE(image.has_value());
  EXPECT_EQ(image.error().message, "failed to decode source image: " + renamed.string());
}

TEST_F(HeicDecoding, AHugeClaimedSizeFailsBeforeDecoding) {
  const fs::path heic = make_heic("huge.heic");
  std::string bytes = testing::read_file(heic);
  // Every image spatial extent box ("ispe": version and flags, width, height) claims 30000 x 30000.
  size_t patched = 0;
  for (size_t at = bytes.find("ispe"); at != std::string::npos; at = bytes.find("ispe", at + 4)) {
    for (const size_t field : {at + 8, at + 12}) {
      bytes.replace(
          field, 4,
          std::string{'\0', '\0', static_cast<char>(30000 >> 8), static_cast<char>(30000 & 0xFF)});
    }
    ++patched;
  }
  ASSERT_GT(patched, 0u);
  testing::write_file(heic, bytes);
  const auto image = decode_image_file(heic);
  ASSERT_FALSE(image.has_value());
  EXPECT_EQ(image.error().message, "failed to decode HEIC: " + heic.string());
  ASSERT_TRUE(image.error().cause.has_value());
  EXPECT_NE(image.error().cause->find("limit"), std::string::npos) << *image.error().cause;
}

TEST_F(HeicDecoding, APictureWithoutPixelsIsUndecodable) {
  for (const auto& [name, width, height] :
       {std::tuple{"no-width.heic", 0, 3}, std::tuple{"no-height.heic", 3, 0}}) {
    // An odd-sized picture is a grid of one tile whose output size the
    // "idat" item gives (version, flags, rows - 1, columns - 1, width, height).
    const fs::path png = dir_.path() / "odd.png";
    testing::write_file(
        png, testing::encode_image(testing::gradient_pixels(3, 3, 3), FixtureFormat::Png));
    const fs::path heic = dir_.path() / name;
    ASSERT_TRUE(testing::make_heic(png, heic));
    std::string bytes = testing::read_file(heic);
    const auto grid = bytes.find("idat");
    ASSERT_NE(grid, std::string::npos);
    bytes.replace(grid + 8, 4,
                  std::string{'\0', static_cast<char>(width), '\0', static_cast<char>(height)});
    testing::write_file(heic, bytes);
    const auto image = decode_image_file(heic);
    ASSERT_FALSE(image.has_value()) << name;
    EXPECT_EQ(image.error().message, "failed to decode HEIC: " + heic.string());
  }
}

TEST_F(HeicDecoding, ReportsEachFailingStep) {
  const fs::path missing = dir_.path() / "missing.heic";
  const auto absent = decode_image_file(missing);
  ASSERT_FALSE(absent.has_value());
  EXPECT_EQ(absent.error().message, "failed to open HEIC: " + missing.string());
  EXPECT_TRUE(absent.error().cause.has_value());

  const fs::path text = dir_.path() / "notes.heif";
  testing::write_file(text, "not a HEIF file");
  const auto garbage = decode_image_file(text);
  ASSERT_FALSE(garbage.has_value());
  EXPECT_EQ(garbage.error().message, "failed to open HEIC: " + text.string());

  const fs::path odd = dir_.path() / "bad\xff\"name.heic";
  const auto unnamed = decode_image_file(odd);
  ASSERT_FALSE(unnamed.has_value());
  EXPECT_EQ(unnamed.error().message, "HEIC 경로를 UTF-8로 변환할 수 없습니다: \"" +
                                         dir_.path().string() + "/bad\\xFF\\\"name.heic\"");
  EXPECT_FALSE(unnamed.error().cause.has_value());
}

}  // namespace
}  // namespace tovanel
