/*
 * Covers the general decoder from the choice of format to the pixels and the error texts. A format
 * is guessed from the extension and sniffed from the first bytes, and the decode takes the path
 * with that guess, which the signature may overrule. Most tests write generated files, decode them
 * and compare layout, size and samples with the generator's pixels. Files that must fail are held
 * to a fixed message with the path in it, and a separate cause. The fixture at the end checks that
 * these causes do not leak from one decode into another, in sequence or across threads.
 */
#include "imaging/general_decoder.hpp"
#include "common/result.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>
#include <vector>

#include "imaging/image_decoding.hpp"
#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::FixtureFormat;

// The view's length is passed on, so zero bytes inside a signature count like any others.
std::optional<GeneralImageFormat> sniff(std::string_view bytes) {
  return general_format_from_signature(
      std::span(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()));
}

TEST(GeneralFormatFromSignature, RecognisesOnlyTheSevenFormats) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the zero bytes, at which a plain literal would end; the ICO head would
  // otherwise be empty. The HEIC head is split in two literals because \x18 would take the f of
  // ftyp as another hex digit. RIFF alone is not enough, since WAVE files start with it too, and
  // neither are the first two bytes of a JPEG.
  const struct {
    std::string_view head;
    std::optional<GeneralImageFormat> format;
  } cases[] = {
      {"\xff\xd8\xff\xe0"sv, GeneralImageFormat::Jpeg},
      {"\x89PNG\r\n\x1a\n\0\0"sv, GeneralImageFormat::Png},
      {"GIF87a"sv, GeneralImageFormat::Gif},
      {"GIF89a"sv, GeneralImageFormat::Gif},
      {"RIFF\x10\0\0\0WEBPVP8 "sv, GeneralImageFormat::Webp},
      {"RIFF\x10\0\0\0WAVEfmt "sv, std::nullopt},
      {"II*\0\x08\0\0\0"sv, GeneralImageFormat::Tiff},
      {"MM\0*\0\0\0\x08"sv, GeneralImageFormat::Tiff},
      {"BM\x36\0"sv, GeneralImageFormat::Bmp},
      {"\0\0\1\0\1\0"sv, GeneralImageFormat::Ico},
      {"\0\0\0\x18"
       "ftypheic"sv,
       std::nullopt},
      {"hello"sv, std::nullopt},
      {""sv, std::nullopt},
      {"\xff\xd8"sv, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sniff(c.head), c.format) << c.head;
}

// Extensions are given without their dot. Those of formats outside the seven give no guess, which
// is not an error in itself.
TEST(GeneralFormatFromExtension, MapsTheCallersExtensions) {
  EXPECT_EQ(general_format_from_extension("jpg"), GeneralImageFormat::Jpeg);
  EXPECT_EQ(general_format_from_extension("jpeg"), GeneralImageFormat::Jpeg);
  EXPECT_EQ(general_format_from_extension("tif"), GeneralImageFormat::Tiff);
  EXPECT_EQ(general_format_from_extension("tiff"), GeneralImageFormat::Tiff);
  EXPECT_EQ(general_format_from_extension("ico"), GeneralImageFormat::Ico);
  EXPECT_EQ(general_format_from_extension("heic"), std::nullopt);
  EXPECT_EQ(general_format_from_extension("svg"), std::nullopt);
}

// Reads one 8-bit sample of a decoded image.
int sample8(const DecodedImage& image, int x, int y, int band) {
  const size_t bpp = bytes_per_pixel(image.layout);
  // Rows follow each other without padding. With one byte a channel, the band is also the byte
  // offset in the pixel: in a 5 wide RGB picture, x = 4, y = 2, band 1 is (2 * 5 + 4) * 3 + 1 =
  // 43. For deeper samples the offset would be wrong, so callers keep to 8-bit layouts.
  return static_cast<int>(image.pixels[(size_t(y) * image.width + x) * bpp + band]);
}

TEST(DecodeGeneralImage, EveryFormatDecodesInItsOwnLayout) {
  testing::TempDir dir;
  // bands and bits describe what is written, layout what must come back, and the two may differ:
  // four CMYK bands decode to Rgb8, and a GIF written from three bands decodes to Rgba8. Rows that
  // are not lossless are checked for size and layout only.
  const struct {
    FixtureFormat format;
    const char* name;
    int bands;
    int bits;
    PixelLayout layout;
    bool lossless;  // samples must come back exactly
    bool cmyk = false;
  } cases[] = {
      {FixtureFormat::Jpeg, "cmyk.jpg", 4, 8, PixelLayout::Rgb8, false, true},
      {FixtureFormat::Jpeg, "rgb.jpg", 3, 8, PixelLayout::Rgb8, false},
      {FixtureFormat::Jpeg, "gray.jpeg", 1, 8, PixelLayout::Gray8, false},
      {FixtureFormat::Png, "rgba.png", 4, 8, PixelLayout::Rgba8, true},
      {FixtureFormat::Png, "gray-alpha.png", 2, 8, PixelLayout::GrayAlpha8, true},
      {FixtureFormat::Png, "deep.png", 3, 16, PixelLayout::Rgb16, true},
      {FixtureFormat::Png, "deep-gray.png", 1, 16, PixelLayout::Gray16, true},
      {FixtureFormat::Webp, "rgb.webp", 3, 8, PixelLayout::Rgb8, true},
      {FixtureFormat::Webp, "rgba.webp", 4, 8, PixelLayout::Rgba8, true},
      {FixtureFormat::Gif, "anim.gif", 3, 8, PixelLayout::Rgba8, false},
      {FixtureFormat::Bmp, "odd [1] 100%d.bmp", 3, 8, PixelLayout::Rgb8, true},
      {FixtureFormat::Ico, "icon.ico", 4, 8, PixelLayout::Rgba8, true},
      {FixtureFormat::Tiff, "rgb.tif", 3, 8, PixelLayout::Rgb8, true},
      {FixtureFormat::Tiff, "deep.tiff", 4, 16, PixelLayout::Rgba16, true},
      {FixtureFormat::Tiff, "float.tif", 3, 32, PixelLayout::Rgb32F, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pixels = testing::gradient_pixels(5, 3, c.bands, c.bits);
    pixels.cmyk = c.cmyk;
    // One BMP name holds brackets, spaces and a percent sign. It must reach the decoder as a plain
    // path, not as options or a pattern for numbered files.
    const fs::path path = dir.path() / c.name;
    testing::write_file(path, testing::encode_image(pixels, c.format));
    // extension() includes the dot, which substr(1) drops. On an empty extension substr(1) would
    // throw, but each name in this table has one.
    const auto image = decode_general_image(
        path, general_format_from_extension(path.extension().string().substr(1)));
    ASSERT_TRUE(image.has_value())
        << image.error().message << ": " << image.error().cause.value_or("");
    EXPECT_EQ(image->width, 5u);
    EXPECT_EQ(image->height, 3u);
    EXPECT_EQ(image->layout, c.layout);
    // The checks below read at computed offsets, so a buffer of another size has to end the test
    // first.
    ASSERT_EQ(image->pixels.size(), 5u * 3u * bytes_per_pixel(c.layout));
    // The last pixel is compared, number 14 of 0 to 14, because an error in the row length would
    // move it furthest. All its bands are checked here, but just the first one for 16 and 32 bits.
    if (c.lossless && c.bits == 8) {
      for (int band = 0; band < c.bands; ++band) {
        EXPECT_EQ(sample8(*image, 4, 2, band), pixels.samples[(2 * 5 + 4) * c.bands + band]);
      }
    } else if (c.lossless && c.bits == 16) {
      std::uint16_t v = 0;
      // The buffer holds bytes, so the value is copied out instead of being read through a cast
      // pointer, which might be misaligned. For Rgb16 the offset is 14 * 6 = 84.
      std::memcpy(&v, image->pixels.data() + (2 * 5 + 4) * bytes_per_pixel(c.layout), 2);
      EXPECT_EQ(v, pixels.samples[(2 * 5 + 4) * c.bands]);
    } else if (c.lossless && c.bits == 32) {
      float v = 0;
      std::memcpy(&v, image->pixels.data() + (2 * 5 + 4) * bytes_per_pixel(c.layout), 4);
      EXPECT_FLOAT_EQ(v, static_cast<float>(pixels.samples[(2 * 5 + 4) * c.bands]));
    }
  }
}

// The same JPEG bytes decode under a wrong extension, under none, and under that of another format
// the decoder knows. The guess is at most a fallback.
TEST(DecodeGeneralImage, TheSignatureOverridesTheExtension) {
  testing::TempDir dir;
  const std::string jpeg =
      testing::encode_image(testing::gradient_pixels(6, 4, 3), FixtureFormat::Jpeg);
  for (const char* name : {"photo.png", "photo", "photo.gif"}) {
    const fs::path path = dir.path() / name;
    testing::write_file(path, jpeg);
    // A name without an extension is handled apart, since substr(1) of an empty string throws.
    const auto guess = general_format_from_extension(
        path.has_extension() ? path.extension().string().substr(1) : std::string());
    const auto image = decode_general_image(path, guess);
    ASSERT_TRUE(image.has_value()) << name;
    EXPECT_EQ(image->layout, PixelLayout::Rgb8) << name;
  }
}

// A JPEG whose frame header claims 30000 x 30000 pixels.
std::string huge_jpeg(std::string jpeg) {
  // FF C0 marks a baseline frame header. Two bytes of marker, two of length and one of precision
  // come before the height, hence the offsets 5 and 7. A JPEG without this marker gives an empty
  // string.
  const size_t sof = jpeg.find("\xff\xc0");
  if (sof == std::string::npos) return {};
  for (const size_t at : {sof + 5, sof + 7}) {  // height, then width
    // JPEG stores these numbers high byte first: 30000 is 0x7530, so 0x75 and then 0x30.
    jpeg[at] = static_cast<char>(30000 >> 8);
    jpeg[at + 1] = static_cast<char>(30000 & 0xFF);
  }
  return jpeg;
}

// Whatever is wrong with the content, the caller gets an error with the same message and a cause
// beside it. The HEIC file named photo.jpg is a sound picture, yet it is refused as well, because
// its signature is none of the seven.
TEST(DecodeGeneralImage, HostileFilesFailCleanly) {
  testing::TempDir dir;
  const std::string jpeg =
      testing::encode_image(testing::gradient_pixels(64, 48, 3), FixtureFormat::Jpeg);
  const fs::path heic_source = dir.path() / "source.png";
  testing::write_file(
      heic_source, testing::encode_image(testing::gradient_pixels(16, 16, 3), FixtureFormat::Png));
  ASSERT_TRUE(testing::make_heic(heic_source, dir.path() / "made.heic"));
  const std::string heic = testing::read_file(dir.path() / "made.heic");

  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"huge.png", testing::png_header_claiming(30000, 30000)},
      {"huge.jpg", huge_jpeg(jpeg)},
      {"truncated.jpg", jpeg.substr(0, jpeg.size() / 2)},
      {"empty.jpg", ""},
      {"notes.jpg", "these are my holiday notes, not a photo\n"},
      {"photo.jpg", heic},
      {"no-extension", "plain text"},
  };
  for (const auto& c : cases) {
    const fs::path path = dir.path() / c.name;
    testing::write_file(path, c.content);
    const auto guess = general_format_from_extension(
        path.has_extension() ? path.extension().string().substr(1) : std::string());
    const auto image = decode_general_image(path, guess);
    // error() is read below, which needs a result without a value, so this has to stop the test.
    ASSERT_FALSE(image.has_value()) << c.name;
    EXPECT_EQ(image.error().message, "failed to decode source image: " + path.string()) << c.name;
    ASSERT_TRUE(image.error().cause.has_value()) << c.name;
    // The size limit stops the huge ones before any pixel is decoded.
    if (std::string_view(c.name).starts_with("huge")) {
      EXPECT_NE(image.error().cause->find("limit"), std::string::npos) << *image.error().cause;
    }
  }
}

// Failing to open and failing to read are told apart by their messages, and both differ from the
// one for a failed decode.
TEST(DecodeGeneralImage, ReportsFilesThatCannotBeOpenedOrRead) {
  testing::TempDir dir;
  const fs::path missing = dir.path() / "missing.jpg";
  const auto not_there = decode_general_image(missing, GeneralImageFormat::Jpeg);
  ASSERT_FALSE(not_there.has_value());
  EXPECT_EQ(not_there.error().message, "failed to open source image: " + missing.string());
  EXPECT_TRUE(not_there.error().cause.has_value());

  const fs::path folder = dir.path() / "album.jpg";
  // On Linux a directory can be opened for reading, but reading from it fails, so this gets past
  // the open and reaches the second message.
  fs::create_directory(folder);
  const auto unreadable = decode_general_image(folder, GeneralImageFormat::Jpeg);
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_EQ(unreadable.error().message, "failed to read image header: " + folder.string());
}

// The decode as decode_image_file runs it, without the orientation step.
Result<DecodedImage, DecodeError> decode_by_name(const fs::path& path) {
  // A path without a usable extension passes no guess, and the signature has to decide alone.
  const auto extension = image_file_extension(path);
  return decode_general_image(path,
                              extension ? general_format_from_extension(*extension) : std::nullopt);
}

// Neither the file's name nor its extension may steer the decode. Brackets at the end could be
// taken for a frame number or a size, and a BMP called .ico or the reverse must follow its bytes.
// Content of a third format must fail even where a library could read it.
TEST(DecodeGeneralImage, BmpAndIcoAreReadFromTheirOwnBytesAsTheirOwnFormat) {
  testing::TempDir dir;
  const auto pixels = testing::gradient_pixels(5, 3, 3);
  const auto icon_pixels = testing::gradient_pixels(5, 3, 4);
  const std::string bmp = testing::encode_image(pixels, FixtureFormat::Bmp);
  const std::string ico = testing::encode_image(icon_pixels, FixtureFormat::Ico);
  const auto png_pixels = testing::gradient_pixels(6, 4, 4);
  // An icon may hold a whole PNG instead of a bitmap; its 6 x 4 size sets it apart from the 5 x 3
  // fixtures.
  const std::string png_icon = testing::ico_holding_png(
      testing::encode_image(png_pixels, FixtureFormat::Png), png_pixels.width, png_pixels.height);
  // An 8-bit uncompressed TGA of 2 x 2 gray pixels.
  const std::string tga = std::string("\0\0\3", 3) + std::string(9, '\0') +
                          std::string("\2\0\2\0\x08\0", 6) + std::string("\x10\x20\x30\x40", 4);
  const struct {
    const char* name;
    std::string content;
    const char* beside = nullptr;  // a file next to it whose name the decoder could be misled to
    const testing::FixturePixels* expected = nullptr;  // none: the decode fails
  } cases[] = {
      {"pic.bmp[0]", bmp, "pic.bmp", &pixels},
      {"frame.ico[1]", ico, nullptr, &icon_pixels},
      {"small.bmp[2x2]", bmp, nullptr, &pixels},
      {"a bmp.ico", bmp, nullptr, &pixels},
      {"an icon.bmp", ico, nullptr, &icon_pixels},
      {"png inside.ico", png_icon, nullptr, &png_pixels},
      {"graymap.ico", "P2\n2 2\n255\n0 64 128 255\n"},
      {"targa.bmp", tga},
      {"targa.ico", tga},
  };
  // This neighbour is 7 x 2, so if "pic.bmp[0]" were read as frame 0 of pic.bmp, the shape check
  // would show it.
  const std::string other_bmp =
      testing::encode_image(testing::gradient_pixels(7, 2, 3), FixtureFormat::Bmp);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir.path() / c.name;
    testing::write_file(path, c.content);
    if (c.beside != nullptr) testing::write_file(dir.path() / c.beside, other_bmp);
    const auto image = decode_by_name(path);
    if (c.expected == nullptr) {
      EXPECT_FALSE(image.has_value());
      // The rest of the loop uses EXPECT and continue instead of ASSERT, so that one bad file does
      // not hide the others. Going on here is needed too, as a successful result has no error to
      // read.
      if (image) continue;
      EXPECT_EQ(image.error().message, "failed to decode source image: " + path.string());
      EXPECT_TRUE(image.error().cause.has_value());
      continue;
    }
    EXPECT_TRUE(image.has_value()) << image.error().cause.value_or("");
    if (!image) continue;
    const auto& want = *c.expected;
    // The sample check takes its coordinates from the expected picture. With a smaller image it
    // would read past the buffer, so the shape comes first.
    const bool same_shape = image->width == static_cast<std::uint32_t>(want.width) &&
                            image->height == static_cast<std::uint32_t>(want.height) &&
                            channel_count(image->layout) == static_cast<unsigned>(want.bands);
    EXPECT_TRUE(same_shape) << image->width << " x " << image->height;
    if (!same_shape) continue;
    for (int band = 0; band < want.bands; ++band) {
      EXPECT_EQ(sample8(*image, want.width - 1, want.height - 1, band),
                want.samples[(want.height * want.width - 1) * want.bands + band]);
    }
  }
}

// Every sample of `image` against `want`, 8 bits each.
void expect_same_pixels(const DecodedImage& image, const testing::FixturePixels& want) {
  ASSERT_EQ(image.width, static_cast<std::uint32_t>(want.width));
  ASSERT_EQ(image.height, static_cast<std::uint32_t>(want.height));
  ASSERT_EQ(channel_count(image.layout), static_cast<unsigned>(want.bands));
  // sample8 adds the band as a byte offset, which holds for one-byte channels only.
  ASSERT_EQ(bytes_per_channel(image.layout), 1u);
  for (int y = 0; y < want.height; ++y) {
    for (int x = 0; x < want.width; ++x) {
      for (int band = 0; band < want.bands; ++band) {
        EXPECT_EQ(sample8(image, x, y, band),
                  want.samples[(y * want.width + x) * want.bands + band])
            << "pixel " << x << ", " << y << ", band " << band;
      }
    }
  }
}

// Three header sizes and two ways of storing palette indices. The paletted files are expected as
// RGB, with each index replaced by its colour, so their indices and their expected samples come
// from the same table.
TEST(DecodeGeneralImage, EveryBmpHeaderTypeDecodesToItsPixels) {
  testing::TempDir dir;
  const auto pixels = testing::gradient_pixels(5, 3, 3);
  // Four colours and the 5 x 3 picture that uses them, top row first.
  const std::vector<std::array<std::uint8_t, 3>> palette = {
      {200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {250, 250, 0}};
  const std::uint8_t indices[3][5] = {{0, 1, 2, 3, 0}, {1, 2, 3, 0, 1}, {2, 3, 0, 1, 2}};
  testing::FixturePixels paletted{5, 3, 3, 8, {}, false};
  for (const auto& row : indices) {
    for (const std::uint8_t index : row) {
      // Index 1 adds 10, 200, 10: the expected picture has three samples where the file stores one
      // byte.
      for (const std::uint8_t sample : palette[index]) paletted.samples.push_back(sample);
    }
  }
  // Stored bottom-up: as bytes padded to 8 per row, and run-length encoded as
  // an absolute run of five (padded to an even length) and an end of line
  // each, then the end of the bitmap.
  std::string raw;
  std::string rle;
  // From the last row to the first, since a BMP with a positive height starts at the bottom.
  for (int y = 2; y >= 0; --y) {
    const std::string row(reinterpret_cast<const char*>(indices[y]), 5);
    raw += row + std::string(3, '\0');
    // The three zeros look like the padding above but mean something else here: one evens out the
    // run of five, and the other two are the end of the line.
    rle += std::string("\0\5", 2) + row + std::string(3, '\0');
  }
  rle += std::string("\0\1", 2);

  const struct {
    const char* name;
    std::string content;
    std::uint32_t header_bytes;  // what the writer was asked for
    const testing::FixturePixels* expected;
  } cases[] = {
      {"os2.bmp", testing::encode_image(pixels, FixtureFormat::Bmp2), 12, &pixels},
      {"windows3.bmp", testing::encode_image(pixels, FixtureFormat::Bmp3), 40, &pixels},
      {"newest.bmp", testing::encode_image(pixels, FixtureFormat::Bmp), 124, &pixels},
      {"paletted.bmp", testing::bmp_file({5, 3, 8, 0, palette, raw}), 40, &paletted},
      {"paletted-rle.bmp", testing::bmp_file({5, 3, 8, 1, palette, rle}), 40, &paletted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.content.size(), 18u);
    // The file header is 14 bytes long and the next header starts with its own size, low byte
    // first, so byte 14 holds 12, 40 or 124 whole. Checking it makes sure that the writer produced
    // the type asked for; otherwise two cases might test the same one.
    const auto header = static_cast<std::uint8_t>(c.content[14]);
    ASSERT_EQ(header, c.header_bytes);
    const fs::path path = dir.path() / c.name;
    testing::write_file(path, c.content);
    const auto image = decode_by_name(path);
    ASSERT_TRUE(image.has_value()) << image.error().cause.value_or("");
    EXPECT_EQ(image->layout, PixelLayout::Rgb8);
    expect_same_pixels(*image, *c.expected);
  }
}

// Files whose decode fails inside libvips, each for a cause of its own.
struct BrokenFile {
  fs::path path;
  // SetUp leaves this empty; each test fills it from a first decode and compares later ones with
  // it.
  std::string cause;  // as the file's decode reports it
};

// Sets up one TIFF that decodes with complaints and four files that fail. libvips collects its
// error texts in a buffer shared by the whole process, so text left by one decode could turn up in
// the cause of another. GoogleTest builds the fixture anew for each test, and with it the files.
class VipsFailureTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto pixels = testing::gradient_pixels(40, 30, 3);
    const std::string png = testing::encode_image(pixels, FixtureFormat::Png);
    const std::string tiff = testing::encode_image(pixels, FixtureFormat::Tiff);
    const std::string webp = testing::encode_image(pixels, FixtureFormat::Webp);
    warned_ = dir_.path() / "warned.tif";
    testing::write_file(warned_, testing::tiff_with_missing_next_directory(tiff));
    // A PNG cut inside a chunk is refused before libvips reads it; one whose
    // image data is damaged fails inside, on the chunk's checksum.
    std::string damaged_png = png;
    // Adding 4 steps over the chunk's type to its first data byte. Eight data bytes are inverted
    // while length, type and checksum stay, so the chunk is still found and only its checksum no
    // longer fits.
    const size_t image_data = damaged_png.find("IDAT") + 4;
    for (size_t at = image_data; at < image_data + 8; ++at) damaged_png[at] = ~damaged_png[at];
    // The 33 bytes of flat.png are the 8-byte signature and the 25-byte header chunk: length 4,
    // type 4, data 13, checksum 4. The cut falls between two chunks, not inside one.
    const std::pair<const char*, std::string> files[] = {
        {"damaged.png", damaged_png},
        {"cut.tif", tiff.substr(0, tiff.size() / 2)},
        {"cut.webp", webp.substr(0, webp.size() / 2)},
        {"flat.png", png.substr(0, 33)},  // the header only
    };
    for (const auto& [name, content] : files) {
      broken_.push_back({dir_.path() / name, {}});
      testing::write_file(broken_.back().path, content);
    }
  }

  // Decodes the TIFF that succeeds but leaves libtiff's complaints behind.
  void decode_warned() {
    // Success is required, because the point is a decode that reports no failure and still leaves
    // text behind.
    const auto image = decode_by_name(warned_);
    ASSERT_TRUE(image.has_value()) << image.error().cause.value_or("");
  }

  // The texts in brackets stand in for a missing failure or a missing cause, so that callers can
  // compare plain strings.
  static std::string cause_of(const fs::path& path) {
    const auto image = decode_by_name(path);
    if (image) return "(decoded)";
    return image.error().cause.value_or("(no cause)");
  }

  testing::TempDir dir_;
  fs::path warned_;
  std::vector<BrokenFile> broken_;
};

// The TIFF is decoded right before each failure, so leftover text would be there to be picked up.
// Its complaint names the number of the missing directory, and finding that number in a cause
// shows the leak.
TEST_F(VipsFailureTexts, AFailureCarriesOnlyItsOwnCause) {
  for (auto& file : broken_) {
    decode_warned();
    file.cause = cause_of(file.path);
    SCOPED_TRACE(file.path.filename().string() + ": " + file.cause);
    ASSERT_NE(file.cause, "(decoded)");
    EXPECT_EQ(file.cause.find(std::to_string(testing::kMissingTiffDirectory)), std::string::npos);
  }
  // Once more, after each other's failures: the same causes, and none of the others' texts.
  for (const auto& file : broken_) {
    EXPECT_EQ(cause_of(file.path), file.cause) << file.path.filename();
  }
  for (size_t i = 0; i + 1 < broken_.size(); ++i) {
    // A cause that had the previous file's text in front of its own would contain it. Two
    // neighbours with equal causes fail here as well, for instance if both were "(no cause)".
    EXPECT_EQ(broken_[i + 1].cause.find(broken_[i].cause), std::string::npos)
        << broken_[i + 1].cause;
  }
}

TEST_F(VipsFailureTexts, DecodesOnSeveralThreadsKeepTheirCausesApart) {
  // The causes to compare with are taken on this one thread, before any other decode runs beside
  // them.
  for (auto& file : broken_) file.cause = cause_of(file.path);
  constexpr int kRounds = 15;
  // One list for each thread, made before the threads start. Each thread appends to its own list
  // only and the outer vector never changes size, so no lock is needed.
  std::vector<std::vector<std::string>> seen(broken_.size());
  {
    // The braces end the threads' lifetime: a std::jthread joins when destroyed, so the lists are
    // complete and no longer written to when the comparison reads them.
    std::vector<std::jthread> threads;
    for (size_t t = 0; t < broken_.size(); ++t) {
      // t is captured by value, because the loop changes it while the thread runs. The rest is
      // captured by reference and outlives the threads.
      threads.emplace_back([&, t] {
        for (int round = 0; round < kRounds; ++round) {
          (void)decode_by_name(warned_);
          // The TIFF's decode comes just before on the same thread, while other threads fail in
          // their own ways, so foreign text could come from either side.
          seen[t].push_back(cause_of(broken_[t].path));
        }
      });
    }
  }
  for (size_t t = 0; t < broken_.size(); ++t) {
    // All 15 rounds are compared, as a mix-up between threads may show in just one of them.
    for (const std::string& cause : seen[t]) {
      EXPECT_EQ(cause, broken_[t].cause) << broken_[t].path.filename();
    }
  }
}

}  // namespace
}  // namespace tovanel
