#include "imaging/general_decoder.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::FixtureFormat;

std::optional<GeneralImageFormat> sniff(std::string_view bytes) {
  return general_format_from_signature(
      std::span(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()));
}

TEST(GeneralFormatFromSignature, RecognisesOnlyTheSevenFormats) {
  using namespace std::string_view_literals;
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
  return static_cast<int>(image.pixels[(size_t(y) * image.width + x) * bpp + band]);
}

TEST(DecodeGeneralImage, EveryFormatDecodesInItsOwnLayout) {
  testing::TempDir dir;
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
    const fs::path path = dir.path() / c.name;
    testing::write_file(path, testing::encode_image(pixels, c.format));
    const auto image = decode_general_image(
        path, general_format_from_extension(path.extension().string().substr(1)));
    ASSERT_TRUE(image.has_value())
        << image.error().message << ": " << image.error().cause.value_or("");
    EXPECT_EQ(image->width, 5u);
    EXPECT_EQ(image->height, 3u);
    EXPECT_EQ(image->layout, c.layout);
    ASSERT_EQ(image->pixels.size(), 5u * 3u * bytes_per_pixel(c.layout));
    if (c.lossless && c.bits == 8) {
      for (int band = 0; band < c.bands; ++band) {
        EXPECT_EQ(sample8(*image, 4, 2, band), pixels.samples[(2 * 5 + 4) * c.bands + band]);
      }
    } else if (c.lossless && c.bits == 16) {
      std::uint16_t v = 0;
      std::memcpy(&v, image->pixels.data() + (2 * 5 + 4) * bytes_per_pixel(c.layout), 2);
      EXPECT_EQ(v, pixels.samples[(2 * 5 + 4) * c.bands]);
    } else if (c.lossless && c.bits == 32) {
      float v = 0;
      std::memcpy(&v, image->pixels.data() + (2 * 5 + 4) * bytes_per_pixel(c.layout), 4);
      EXPECT_FLOAT_EQ(v, static_cast<float>(pixels.samples[(2 * 5 + 4) * c.bands]));
    }
  }
}

TEST(DecodeGeneralImage, TheSignatureOverridesTheExtension) {
  testing::TempDir dir;
  const std::string jpeg =
      testing::encode_image(testing::gradient_pixels(6, 4, 3), FixtureFormat::Jpeg);
  for (const char* name : {"photo.png", "photo", "photo.gif"}) {
    const fs::path path = dir.path() / name;
    testing::write_file(path, jpeg);
    const auto guess = general_format_from_extension(
        path.has_extension() ? path.extension().string().substr(1) : std::string());
    const auto image = decode_general_image(path, guess);
    ASSERT_TRUE(image.has_value()) << name;
    EXPECT_EQ(image->layout, PixelLayout::Rgb8) << name;
  }
}

// The PNG signature and an IHDR chunk for a huge 8-bit RGBA image, then junk.
std::string huge_png_header() {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  const auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  std::string ihdr = "IHDR" + be32(30000) + be32(30000) + std::string("\x08\x06\0\0\0", 5);
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : ihdr) {
    crc ^= static_cast<std::uint8_t>(ch);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  png += be32(13) + ihdr + be32(~crc);
  png += be32(16) + "IDAT" + std::string(16, '\x55') + be32(0);
  return png;
}

// A JPEG whose frame header claims 30000 x 30000 pixels.
std::string huge_jpeg(std::string jpeg) {
  const size_t sof = jpeg.find("\xff\xc0");
  if (sof == std::string::npos) return {};
  for (const size_t at : {sof + 5, sof + 7}) {  // height, then width
    jpeg[at] = static_cast<char>(30000 >> 8);
    jpeg[at + 1] = static_cast<char>(30000 & 0xFF);
  }
  return jpeg;
}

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
      {"huge.png", huge_png_header()},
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
    ASSERT_FALSE(image.has_value()) << c.name;
    EXPECT_EQ(image.error().message, "failed to decode source image: " + path.string()) << c.name;
    ASSERT_TRUE(image.error().cause.has_value()) << c.name;
    // The size limit stops the huge ones before any pixel is decoded.
    if (std::string_view(c.name).starts_with("huge")) {
      EXPECT_NE(image.error().cause->find("limit"), std::string::npos) << *image.error().cause;
    }
  }
}

TEST(DecodeGeneralImage, ReportsFilesThatCannotBeOpenedOrRead) {
  testing::TempDir dir;
  const fs::path missing = dir.path() / "missing.jpg";
  const auto not_there = decode_general_image(missing, GeneralImageFormat::Jpeg);
  ASSERT_FALSE(not_there.has_value());
  EXPECT_EQ(not_there.error().message, "failed to open source image: " + missing.string());
  EXPECT_TRUE(not_there.error().cause.has_value());

  const fs::path folder = dir.path() / "album.jpg";
  fs::create_directory(folder);
  const auto unreadable = decode_general_image(folder, GeneralImageFormat::Jpeg);
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_EQ(unreadable.error().message, "failed to read image header: " + folder.string());
}

}  // namespace
}  // namespace tovanel
