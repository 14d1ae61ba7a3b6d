/*
 * Writes generated pictures as PNG through the file writer and the quick descriptor writer, then
 * checks the result from two sides. The decoder must give back the same layout, size and pixels,
 * and the raw bytes are inspected for header fields, chunk checksums and the compressed stream.
 * Refused pictures and an unwritable path are checked by their exact message or its beginning. The
 * files go to a temporary folder made afresh for each test.
 */
#include "imaging/png_encoder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>

#include "common/unique_fd.hpp"
#include "imaging/image_decoding.hpp"
#include "support/temp_dir.hpp"
#include "support/test_images.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;

// Values step by 37 from one sample to the next, modulo 256, so neighbouring channels and
// neighbouring pixels differ and a swap between them shows.
DecodedImage pattern(PixelLayout layout, std::uint32_t width, std::uint32_t height) {
  return testing::image_of(layout, width, height, [](const testing::SamplePlace& place) {
    return (place.index * 37 + 11) & 0xFF;
  });
}

TEST(PngEncoder, KeepsEveryIntegerLayoutAsItIs) {
  const struct {
    PixelLayout layout;
    int bit_depth;
    int colour_type;  // 0 grey, 2 RGB, 4 grey with alpha, 6 RGBA
  } cases[] = {
      {PixelLayout::Gray8, 8, 0},   {PixelLayout::GrayAlpha8, 8, 4},
      {PixelLayout::Rgb8, 8, 2},    {PixelLayout::Rgba8, 8, 6},
      {PixelLayout::Gray16, 16, 0}, {PixelLayout::GrayAlpha16, 16, 4},
      {PixelLayout::Rgb16, 16, 2},  {PixelLayout::Rgba16, 16, 6},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    const DecodedImage image = pattern(c.layout, 7, 3);
    // The cases share one file name, so a shorter picture written after a longer one must replace
    // the whole file.
    const fs::path file = dir.path() / "out.png";
    ASSERT_TRUE(write_png_file(image, file)) << static_cast<int>(c.layout);
    const std::string png = testing::read_file(file);
    // The header fields sit at fixed places: 8 bytes of signature, 4 of chunk length, 4 of type, 4
    // of width and 4 of height put the bit depth at byte 24 and the colour type at 25. The size
    // check keeps both reads in range.
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(static_cast<int>(png[24]), c.bit_depth) << static_cast<int>(c.layout);
    EXPECT_EQ(static_cast<int>(png[25]), c.colour_type) << static_cast<int>(c.layout);
    const auto back = decode_image_file(file);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->layout, c.layout);
    EXPECT_EQ(back->width, 7u);
    EXPECT_EQ(back->height, 3u);
    EXPECT_TRUE(back->pixels == image.pixels) << static_cast<int>(c.layout);
  }
}

TEST(PngEncoder, RefusesWhatPngCannotHoldOrPixelsThatDoNotFit) {
  DecodedImage short_buffer = pattern(PixelLayout::Rgb8, 4, 4);
  // A 4 x 4 RGB picture needs 48 bytes, so 10 are too few for its declared size.
  short_buffer.pixels.resize(10);
  const struct {
    DecodedImage image;
    const char* message;
  } cases[] = {
      {pattern(PixelLayout::Rgb32F, 2, 2), "PNG cannot hold floating-point samples"},
      {pattern(PixelLayout::Rgba32F, 2, 2), "PNG cannot hold floating-point samples"},
      {std::move(short_buffer), "the image's pixels do not match its size"},
      {pattern(PixelLayout::Rgb8, 0, 0), "the image's pixels do not match its size"},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    const auto written = write_png_file(c.image, dir.path() / "out.png");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), c.message);
  }
}

// The quick PNG of 8-bit samples is made a band of rows per core, in stored
// blocks: rows longer than a block, more rows than bands, a single pixel.
// Read back by the decoder, and inflated by zlib, which checks the stream's
// checksum; the chunks' CRCs are checked too.
TEST(PngEncoder, TheQuickPngHoldsThePixelsStoredWithSoundChecksums) {
  // The 30000-pixel RGB row takes 90001 bytes with its filter byte, more than the 65535 a stored
  // deflate block can hold, so a row has to continue in the next block.
  const struct {
    PixelLayout layout;
    std::uint32_t width, height;
  } cases[] = {
      {PixelLayout::Rgb8, 1, 1},         {PixelLayout::Gray8, 7, 3},
      {PixelLayout::GrayAlpha8, 33, 65}, {PixelLayout::Rgba8, 640, 301},
      {PixelLayout::Rgb8, 30000, 5},     {PixelLayout::Rgb8, 1280, 997},
      {PixelLayout::Rgb16, 9, 4},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << static_cast<int>(c.layout) << " " << c.width << "x" << c.height);
    const DecodedImage image = pattern(c.layout, c.width, c.height);
    const fs::path file = dir.path() / "quick.png";
    {
      // The descriptor lives in its own scope, so it is closed before the file is read back by
      // name.
      UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
      ASSERT_TRUE(fd);
      ASSERT_TRUE(write_png_quickly(image, fd.get()));
      // The writer must leave the descriptor's position at the end of the file, so that a caller
      // who goes on writing appends and does not overwrite.
      EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), static_cast<off_t>(fs::file_size(file)));
    }
    const auto back = decode_image_file(file);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->layout, c.layout);
    EXPECT_EQ(back->width, c.width);
    EXPECT_EQ(back->height, c.height);
    EXPECT_TRUE(back->pixels == image.pixels);

    const std::string png = testing::read_file(file);
    // A PNG row carries one filter byte ahead of its pixels, hence the 1: 1280 RGB pixels make
    // 3841 bytes.
    const std::size_t row = std::size_t{c.width} * bytes_per_pixel(c.layout) + 1;
    std::string stream;
    // Walks the chunks after the 8-byte signature. Each takes 12 bytes besides its data: length,
    // type and CRC of 4 bytes apiece.
    for (std::size_t at = 8; at + 12 <= png.size();) {
      const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(png[i]); };
      // Lengths are big-endian. The top byte is widened to unsigned before the shift, because as
      // an int it would be moved into the sign bit.
      const std::uint32_t length = (std::uint32_t{byte(at)} << 24) | (byte(at + 1) << 16) |
                                   (byte(at + 2) << 8) | byte(at + 3);
      ASSERT_LE(at + 12 + length, png.size());
      const std::uint32_t crc = (std::uint32_t{byte(at + 8 + length)} << 24) |
                                (byte(at + 9 + length) << 16) | (byte(at + 10 + length) << 8) |
                                byte(at + 11 + length);
      // The CRC covers the type and the data but not the length field, so it starts at `at + 4`
      // and runs for `length + 4` bytes.
      EXPECT_EQ(crc, ::crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4));
      // The zlib stream may be split over several IDAT chunks and can be inflated only once they
      // are joined in order.
      if (png.compare(at + 4, 4, "IDAT") == 0) stream.append(png, at + 8, length);
      at += 12 + length;
    }
    // One spare byte lets a stream that is a byte too long show up as a wrong size below.
    std::vector<Bytef> inflated(row * c.height + 1);
    uLongf size = inflated.size();
    ASSERT_EQ(::uncompress(inflated.data(), &size, reinterpret_cast<const Bytef*>(stream.data()),
                           stream.size()),
              Z_OK);
    EXPECT_EQ(size, row * c.height);
    // The 16-bit case is left out of this bound; its pixels and checksums are still checked above.
    if (bytes_per_channel(c.layout) == 1) {
      // Stored: the file is about as large as the pixels.
      EXPECT_LT(png.size(), row * c.height + row * c.height / 1000 + 200);
    }
  }
}

TEST(PngEncoder, AFolderThatCannotBeWrittenIsNamed) {
  testing::TempDir dir;
  const fs::path file = dir.path() / "missing" / "out.png";
  const auto written = write_png_file(pattern(PixelLayout::Rgb8, 1, 1), file);
  ASSERT_FALSE(written);
  // `rfind` with position 0 tests whether the message starts with the path, leaving the system's
  // own wording after it open.
  EXPECT_EQ(written.error().rfind(file.string() + ": ", 0), 0u) << written.error();
}

}  // namespace
}  // namespace tovanel
