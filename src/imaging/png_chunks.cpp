/*
 * Walks a PNG's chunks by their heads alone and judges whether the file can hold the picture it
 * declares. read_png_chunk_table hops from head to head, taking the size from a leading IHDR and
 * adding up the IDAT lengths, without reading chunk data other than the header's.
 * png_data_shortfall then weighs that table's pixels against its compressed bytes. Checksums are
 * skipped over, not verified.
 */
#include "imaging/png_chunks.hpp"

#include <array>
#include <string_view>

#include "imaging/data_reach.hpp"

namespace tovanel {

namespace {

constexpr std::uint64_t kPngSignatureBytes = 8;
constexpr std::uint64_t kHeadBytes = 8;  // length and type
constexpr std::uint64_t kCrcBytes = 4;
constexpr std::uint32_t kHeaderDataBytes = 13;

// PNG stores its integers with the highest byte first, so the value is put together by shifts
// whatever the machine's byte order.
std::uint32_t big_32(const std::byte* at) {
  return (std::to_integer<std::uint32_t>(at[0]) << 24) |
         (std::to_integer<std::uint32_t>(at[1]) << 16) |
         (std::to_integer<std::uint32_t>(at[2]) << 8) | std::to_integer<std::uint32_t>(at[3]);
}

// Channels of a colour type: gray, RGB, palette, gray and alpha, RGBA.
unsigned channels_of(unsigned colour_type) {
  switch (colour_type) {
    case 0:
    case 3:
      return 1;
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 0;
  }
}

// The type as text when it is the four letters chunk types are made of.
std::string type_text(std::string_view type) {
  // The type comes straight from the file and goes into an error message, so other bytes are
  // replaced by a fixed phrase.
  for (const char c : type) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return "of an unreadable type";
  }
  return std::string(type);
}

}  // namespace

Result<PngChunkTable, std::string> read_png_chunk_table(const FileWindow& file) {
  PngChunkTable table;
  std::uint64_t at = kPngSignatureBytes;
  for (bool first = true;; first = false) {
    std::array<std::byte, kHeadBytes> head{};
    if (!file.read(at, head)) return table;
    const std::uint32_t length = big_32(head.data());
    const std::string_view type(reinterpret_cast<const char*>(head.data() + 4), 4);
    // The sum is made in 64 bits, so a length near 4 GiB cannot wrap. A 13-byte IHDR at offset 8
    // ends at 8 + 8 + 13 + 4 = 33. Each step is at least 12 bytes, so the walk always moves on.
    const std::uint64_t end = at + kHeadBytes + length + kCrcBytes;
    if (end > file.size()) {
      return std::unexpected(
          runs_past_end("the PNG chunk " + type_text(type), at, length, file.size()));
    }
    // Only the first chunk can set the size; otherwise the fields stay 0 and the shortfall check
    // finds nothing to object to.
    if (first && type == "IHDR" && length == kHeaderDataBytes) {
      std::array<std::byte, kHeaderDataBytes> data{};
      if (!file.read(at + kHeadBytes, data)) return table;
      table.width = big_32(data.data());
      table.height = big_32(data.data() + 4);
      table.bits_per_pixel =
          std::to_integer<unsigned>(data[8]) * channels_of(std::to_integer<unsigned>(data[9]));
    } else if (type == "IDAT") {
      table.image_data_bytes += length;
    } else if (type == "IEND") {
      return table;
    }
    at = end;
  }
}

std::optional<std::string> png_data_shortfall(const PngChunkTable& table) {
  // The rows' filter bytes come on top; the pixels alone set the bound.
  using Wide = unsigned __int128;
  // Two 32-bit sides alone can fill 64 bits, and the bits per pixel come on top, hence the 128-bit
  // product.
  const Wide pixel_bits = Wide{table.width} * table.height * table.bits_per_pixel;
  if (pixel_bits <= Wide{table.image_data_bytes} * kDeflateBytesPerByte * 8) return std::nullopt;
  return data_too_short(table.width, table.height, table.image_data_bytes);
}

}  // namespace tovanel
