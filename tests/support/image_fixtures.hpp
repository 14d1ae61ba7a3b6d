#pragma once
// Small image files made at test time: pixels saved through libvips, EXIF
// blocks put together by hand and placed into each container.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "imaging/decoded_image.hpp"

namespace tovanel::testing {

// Bmp is ImageMagick's newest BMP header (124 bytes), Bmp3 the 40-byte header
// most programs write, Bmp2 the 12-byte OS/2 header.
enum class FixtureFormat { Jpeg, Png, Webp, Gif, Bmp, Bmp2, Bmp3, Ico, Tiff };

// A picture to save: `bands` channels of `bits` (8, 16 or 32 for float) per sample,
// sample (x, y, band) taken from `sample`.
struct FixturePixels {
  int width = 4;
  int height = 3;
  int bands = 3;
  int bits = 8;
  std::vector<double> samples;  // width * height * bands, row by row
  bool cmyk = false;            // four bands meant as C, M, Y and K
};

// A gradient test picture whose every pixel differs from its neighbours.
FixturePixels gradient_pixels(int width, int height, int bands, int bits = 8);

// The file bytes of `pixels` saved in `format` (JPEG at quality 100 without
// chroma subsampling).
std::string encode_image(const FixturePixels& pixels, FixtureFormat format);

// A JPEG of 8-bit gray or RGB `pixels`, without chroma subsampling, written
// progressively: in `scans` scans, or with libjpeg's usual progression when
// none is given. The scans send the DC values first, then one AC coefficient
// of one component at a time, a bit plane per scan.
std::string progressive_jpeg(const FixturePixels& pixels, std::optional<int> scans = std::nullopt);

// The PNG signature and a valid header chunk for an 8-bit RGBA image of the
// given size, then an image data chunk of junk: a header that claims the
// size but cannot be decoded.
std::string png_header_claiming(std::uint32_t width, std::uint32_t height);

// A BMP with the 40-byte header, as written by hand: the file header, the
// info header, the palette (each entry stored blue, green, red, 0) and the
// pixel array exactly as given.
struct BmpFixture {
  std::int32_t width = 0;
  std::int32_t height = 0;  // positive: the rows are stored bottom-up
  std::uint16_t bits = 8;
  std::uint32_t compression = 0;                     // 0 none, 1 RLE8, 2 RLE4
  std::vector<std::array<std::uint8_t, 3>> palette;  // red, green, blue
  std::string pixel_array;
};
std::string bmp_file(const BmpFixture& bmp);

// A little-endian TIFF of one strip that holds `strip` as it is, for a
// picture of `width` x `height` with `samples` 8-bit samples a pixel (gray or
// RGB) in `compression` (1 none, 7 JPEG, ...).
std::string tiff_of_one_strip(std::uint32_t width, std::uint32_t height, std::uint16_t samples,
                              std::uint16_t compression, const std::string& strip);

// A JPEG whose frame declares `width` x `height` with `components` 8-bit
// components at full resolution and whose one scan ends at once: Huffman
// coded (baseline, with one-symbol tables) or arithmetic coded.
std::string jpeg_without_data(std::uint16_t width, std::uint16_t height, int components,
                              bool arithmetic);

// An icon file holding one image stored as PNG, as icons of 256 pixels are.
std::string ico_holding_png(const std::string& png, int width, int height);

// A little-endian TIFF whose first directory points to a next one at
// kMissingTiffDirectory, past the end of the file: it decodes, while libtiff
// reports the missing directory with that offset.
inline constexpr std::uint32_t kMissingTiffDirectory = 2000000011;
std::string tiff_with_missing_next_directory(const std::string& tiff);

struct GpsFixture {
  std::array<std::array<std::uint32_t, 2>, 3> latitude{};
  std::string latitude_ref;
  std::array<std::array<std::uint32_t, 2>, 3> longitude{};
  std::string longitude_ref;
};

// The EXIF fields to put into a block (little-endian TIFF structure).
struct ExifFixture {
  std::optional<std::uint16_t> orientation;          // stored as SHORT
  std::optional<std::uint32_t> orientation_as_long;  // stored as LONG instead
  std::optional<std::string> make;
  std::optional<std::string> model;
  std::optional<GpsFixture> gps;
};

// The block from its TIFF header on.
std::string make_exif_block(const ExifFixture& fields);

// Each container with the block inserted where its format keeps EXIF.
std::string jpeg_with_exif(const std::string& jpeg, const std::string& block);
std::string png_with_exif(const std::string& png, const std::string& block);
std::string webp_with_exif(const std::string& webp, const std::string& block);

// `rgb` saved as a JPEG at quality 90 through the program's own encoder, with
// the EXIF block `exif` when one is given.
void write_jpeg_of(const std::filesystem::path& path, const DecodedImage& rgb,
                   const std::string& exif = {});

// A PNG of one colour, 8-bit RGB.
void write_solid_png(const std::filesystem::path& path, int width, int height,
                     std::array<std::uint8_t, 3> rgb);

// Runs a program with an argument list; true when it exits with status 0.
bool run_program(const std::vector<std::string>& argv);

// A HEIC file made with heif-enc from a PNG or JPEG; false when heif-enc fails.
bool make_heic(const std::filesystem::path& source, const std::filesystem::path& heic);

}  // namespace tovanel::testing
