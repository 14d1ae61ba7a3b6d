#include "imaging/tiff_strips.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "imaging/data_reach.hpp"

namespace tovanel {

namespace {

constexpr std::uint16_t kImageWidth = 256;
constexpr std::uint16_t kImageLength = 257;
constexpr std::uint16_t kBitsPerSample = 258;
constexpr std::uint16_t kCompression = 259;
constexpr std::uint16_t kStripOffsets = 273;
constexpr std::uint16_t kSamplesPerPixel = 277;
constexpr std::uint16_t kRowsPerStrip = 278;
constexpr std::uint16_t kStripByteCounts = 279;
constexpr std::uint16_t kPlanarConfiguration = 284;
constexpr std::uint16_t kTileWidth = 322;
constexpr std::uint16_t kTileLength = 323;
constexpr std::uint16_t kTileOffsets = 324;
constexpr std::uint16_t kTileByteCounts = 325;
constexpr std::uint16_t kShortField = 3;
constexpr std::uint16_t kLongField = 4;

using Wide = unsigned __int128;

// The most decoded bytes `coded` bytes of a strip can give, for a strip of
// `row_bytes` rows of `pixel_bytes` pixels; none for an unknown compression.
std::optional<Wide> reach(std::uint32_t compression, std::uint64_t coded, std::uint64_t row_bytes,
                          std::uint64_t pixel_bytes) {
  switch (compression) {
    case 1:  // none
      return Wide{coded};
    case 2:  // CCITT modified Huffman
    case 3:  // CCITT group 3
    case 4:  // CCITT group 4
      return Wide{coded} * kFaxRowsPerByte * row_bytes;
    case 5:  // LZW: 9-bit codes at the narrowest
      return Wide{coded} * 8 / 9 * kLzwLongestString + kLzwLongestString;
    case 7:  // JPEG
      return Wide{coded} * kJpegPixelsPerByte * pixel_bytes;
    case 8:  // Deflate
    case 32946:
      return Wide{coded} * kDeflateBytesPerByte;
    case 32773:  // PackBits
      return Wide{coded} * kPackBitsBytesPerByte;
    default:
      return std::nullopt;
  }
}

class Directory {
 public:
  Directory(const FileWindow& file, bool little) : file_(file), little_(little) {}

  std::uint32_t number(const std::byte* at, unsigned bytes) const {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < bytes; ++i) {
      const unsigned from = little_ ? bytes - 1 - i : i;
      value = (value << 8) | std::to_integer<std::uint32_t>(at[from]);
    }
    return value;
  }

  bool read(std::uint32_t offset) {
    std::array<std::byte, 2> count{};
    if (!file_.read(offset, count)) return false;
    entries_.resize(std::size_t{number(count.data(), 2)} * 12);
    return file_.read(offset + 2, entries_);
  }

  // The values of a SHORT or LONG field, none when it is missing, of another
  // type or out of the file. `most` caps how many are read.
  std::optional<std::vector<std::uint32_t>> values(std::uint16_t tag, std::uint64_t most) const {
    for (std::size_t at = 0; at + 12 <= entries_.size(); at += 12) {
      const std::byte* entry = entries_.data() + at;
      if (number(entry, 2) != tag) continue;
      const std::uint32_t type = number(entry + 2, 2);
      const std::uint32_t count = number(entry + 4, 4);
      if ((type != kShortField && type != kLongField) || count == 0 || count > most) {
        return std::nullopt;
      }
      const unsigned size = type == kShortField ? 2 : 4;
      if (std::uint64_t{count} * size > file_.size()) return std::nullopt;
      std::vector<std::byte> bytes(std::size_t{count} * size);
      if (bytes.size() <= 4) {
        std::copy_n(entry + 8, bytes.size(), bytes.begin());
      } else if (!file_.read(number(entry + 8, 4), bytes)) {
        return std::nullopt;
      }
      std::vector<std::uint32_t> out(count);
      for (std::uint32_t i = 0; i < count; ++i) out[i] = number(bytes.data() + i * size, size);
      return out;
    }
    return std::nullopt;
  }

  std::optional<std::uint32_t> value(std::uint16_t tag) const {
    auto all = values(tag, 1);
    if (!all) return std::nullopt;
    return all->front();
  }

  // The first value of a field that may hold one per sample.
  std::optional<std::uint32_t> first_value(std::uint16_t tag) const {
    auto all = values(tag, 1 << 16);
    if (!all) return std::nullopt;
    return all->front();
  }

 private:
  const FileWindow& file_;
  bool little_;
  std::vector<std::byte> entries_;
};

// The pieces a picture is stored in: strips or tiles, each with its decoded
// size, where it lies and how many bytes it declares.
struct Pieces {
  std::uint64_t count = 0;
  std::uint64_t row_bytes = 0;    // of one piece's rows
  std::uint64_t rows = 0;         // of a full piece
  std::uint64_t pixel_bytes = 1;  // of one pixel as a piece holds it
  std::uint16_t offsets_tag = kStripOffsets;
  std::uint16_t counts_tag = kStripByteCounts;
};

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) {
  return (a + b - 1) / b;
}

}  // namespace

std::optional<std::string> tiff_data_shortfall(const FileWindow& file) {
  std::array<std::byte, 8> header{};
  if (!file.read(0, header)) return std::nullopt;
  const bool little = header[0] == std::byte{'I'};
  Directory directory(file, little);
  if (directory.number(header.data() + 2, 2) != 42) return std::nullopt;  // BigTIFF not walked
  if (!directory.read(directory.number(header.data() + 4, 4))) return std::nullopt;

  const auto width = directory.value(kImageWidth);
  const auto height = directory.value(kImageLength);
  const std::uint32_t compression = directory.value(kCompression).value_or(1);
  const std::uint64_t samples = directory.value(kSamplesPerPixel).value_or(1);
  const std::uint64_t bits = directory.first_value(kBitsPerSample).value_or(1);
  const bool planes = directory.value(kPlanarConfiguration).value_or(1) == 2;
  if (!width || !height || *width == 0 || *height == 0 || samples == 0 || bits == 0) {
    return std::nullopt;
  }
  // A piece of separate planes holds one sample of each pixel.
  const std::uint64_t piece_samples = planes ? 1 : samples;
  const std::uint64_t plane_count = planes ? samples : 1;

  Pieces pieces;
  pieces.pixel_bytes = ceil_div(piece_samples * bits, 8);
  const auto tile_width = directory.value(kTileWidth);
  const auto tile_length = directory.value(kTileLength);
  if (tile_width && tile_length) {
    if (*tile_width == 0 || *tile_length == 0) return std::nullopt;
    const Wide tiles =
        Wide{ceil_div(*width, *tile_width)} * ceil_div(*height, *tile_length) * plane_count;
    if (tiles > file.size()) return std::nullopt;  // more than the file has room for
    pieces.count = static_cast<std::uint64_t>(tiles);
    pieces.row_bytes = ceil_div(std::uint64_t{*tile_width} * piece_samples * bits, 8);
    pieces.rows = *tile_length;
    pieces.offsets_tag = kTileOffsets;
    pieces.counts_tag = kTileByteCounts;
  } else {
    const std::uint64_t rows_per_strip =
        std::clamp<std::uint64_t>(directory.value(kRowsPerStrip).value_or(*height), 1, *height);
    pieces.count = ceil_div(*height, rows_per_strip) * plane_count;
    pieces.row_bytes = ceil_div(std::uint64_t{*width} * piece_samples * bits, 8);
    pieces.rows = rows_per_strip;
  }
  const auto offsets = directory.values(pieces.offsets_tag, pieces.count);
  const auto counts = directory.values(pieces.counts_tag, pieces.count);
  if (!offsets || !counts || offsets->size() != pieces.count || counts->size() != pieces.count) {
    return std::nullopt;
  }
  // libtiff works out counts of its own where a writer left them at 0.
  if (std::find(counts->begin(), counts->end(), 0u) != counts->end()) return std::nullopt;

  const std::uint64_t pieces_down =
      tile_width && tile_length ? ceil_div(*height, pieces.rows) : pieces.count / plane_count;
  Wide needed = 0;
  Wide reachable = 0;
  std::uint64_t held = 0;
  for (std::uint64_t i = 0; i < pieces.count; ++i) {
    // The last strip of a plane holds only the rows left; tiles are whole.
    std::uint64_t rows = pieces.rows;
    if (!(tile_width && tile_length) && i % pieces_down == pieces_down - 1) {
      rows = *height - (pieces_down - 1) * pieces.rows;
    }
    const Wide size = Wide{rows} * pieces.row_bytes;
    const std::uint64_t at = (*offsets)[i];
    const std::uint64_t there =
        at < file.size() ? std::min<std::uint64_t>((*counts)[i], file.size() - at) : 0;
    const auto most = reach(compression, there, pieces.row_bytes, pieces.pixel_bytes);
    if (!most) return std::nullopt;
    needed += size;
    reachable += std::min(size, *most);
    held += there;
  }
  if (reachable >= needed) return std::nullopt;
  return data_too_short(*width, *height, held);
}

}  // namespace tovanel
