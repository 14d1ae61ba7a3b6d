/*
 * Compares the pixel bytes a BMP header calls for with the bytes the file has. The header is first
 * parsed into signed sizes, bit depth and compression; the compression then picks the bound to
 * apply. An empty result means no shortfall was found, which also covers headers that are not
 * understood, so it is no proof that the file is valid.
 */
#include "imaging/bmp_header.hpp"

#include <cstdint>
#include <cstdlib>

#include "imaging/data_reach.hpp"

namespace tovanel {

namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kOs2HeaderBytes = 12;
constexpr std::uint32_t kWindowsHeaderBytes = 40;
// Rows of run-length coded pixels ImageMagick takes for each byte of the file.
constexpr std::uint64_t kRunLengthBytesPerByte = 256;

std::uint32_t little(std::span<const std::byte> at, std::size_t bytes) {
  std::uint32_t value = 0;
  // Runs from the last byte down, so the bytes 0x28 0x00 give 0x0028 = 40.
  for (std::size_t i = bytes; i-- > 0;)
    value = (value << 8) | std::to_integer<std::uint32_t>(at[i]);
  return value;
}

struct Declared {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint32_t bits = 0;
  std::uint32_t compression = 0;
};

std::optional<Declared> declared(std::span<const std::byte> file) {
  // These 18 bytes also cover the data offset at bytes 10 to 13, which the caller reads without a
  // check of its own once a header was parsed.
  if (file.size() < kFileHeaderBytes + 4) return std::nullopt;
  const std::uint32_t header = little(file.subspan(kFileHeaderBytes), 4);
  const auto info = file.subspan(kFileHeaderBytes + 4);
  if (header == kOs2HeaderBytes && info.size() >= 8) {
    return Declared{static_cast<std::int16_t>(little(info, 2)),
                    static_cast<std::int16_t>(little(info.subspan(2), 2)),
                    little(info.subspan(6), 2), 0};
  }
  if (header >= kWindowsHeaderBytes && info.size() >= 16) {
    // The cast keeps the sign, as a negative height marks rows stored from the top down. Widening
    // to 64 bits lets the caller take the absolute value even of the lowest 32-bit number.
    return Declared{static_cast<std::int32_t>(little(info, 4)),
                    static_cast<std::int32_t>(little(info.subspan(4), 4)),
                    little(info.subspan(10), 2), little(info.subspan(12), 4)};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> bmp_data_shortfall(std::span<const std::byte> file) {
  const auto bmp = declared(file);
  if (!bmp) return std::nullopt;
  const std::uint64_t width = static_cast<std::uint64_t>(std::llabs(bmp->width));
  const std::uint64_t height = static_cast<std::uint64_t>(std::llabs(bmp->height));
  if (width == 0 || height == 0) return std::nullopt;
  const std::uint64_t offset = little(file.subspan(10), 4);
  // An offset past the end counts as no data instead of wrapping round to a huge number.
  const std::uint64_t data = file.size() > offset ? file.size() - offset : 0;
  // Rows are padded to whole 32-bit words.
  using Wide = unsigned __int128;
  const auto rows_bytes = [&](std::uint64_t bits) {
    // A row of 3 pixels at 24 bits has 72 bits: (72 + 31) / 32 = 3 words, 12 bytes. The product
    // with the height can pass 64 bits for the largest declared sizes, hence the 128-bit type.
    return Wide{(width * bits + 31) / 32 * 4} * height;
  };
  switch (bmp->compression) {
    case 0:  // none
    case 3:  // bit fields
    case 6:  // bit fields with alpha
      if (rows_bytes(bmp->bits) <= data) return std::nullopt;
      return data_too_short(width, height, data);
    case 1:  // RLE8
    case 2:  // RLE4
      // Both run-length codings are measured at one byte a pixel and against the whole file,
      // headers included, while the message names just the bytes after the offset.
      if (rows_bytes(8) <= Wide{kRunLengthBytesPerByte} * file.size()) return std::nullopt;
      return data_too_short(width, height, data);
    default:
      return std::nullopt;
  }
}

}  // namespace tovanel
