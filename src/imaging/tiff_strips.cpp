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

// The field types whose values a reader takes as numbers: SHORT, LONG, the
// signed SSHORT and SLONG, IFD and BigTIFF's LONG8, SLONG8 and IFD8.
unsigned number_size(std::uint32_t type) {
  switch (type) {
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
    case 13:
      return 4;
    case 16:
    case 17:
    case 18:
      return 8;
    default:
      return 0;
  }
}

using Wide = unsigned __int128;

// The most decoded bytes `coded` bytes of a strip can give, for a strip of
// `row_bytes` rows of `pixel_bytes` pixels. A compression without a bound of
// its own here (LZMA, Zstandard, WebP, JPEG 2000, ...) is held to the
// densest one known: a Zstandard run block, or a fax row in a bit.
Wide reach(std::uint32_t compression, std::uint64_t coded, std::uint64_t row_bytes,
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
      return std::max(Wide{coded} * kZstdBytesPerByte, Wide{coded} * kFaxRowsPerByte * row_bytes);
  }
}

class Directory {
 public:
  Directory(const FileWindow& file, bool little, bool big)
      : file_(file), little_(little), entry_bytes_(big ? 20 : 12), inline_bytes_(big ? 8 : 4) {}

  std::uint64_t number(const std::byte* at, unsigned bytes) const {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < bytes; ++i) {
      const unsigned from = little_ ? bytes - 1 - i : i;
      value = (value << 8) | std::to_integer<std::uint64_t>(at[from]);
    }
    return value;
  }

  bool read(std::uint64_t offset) {
    const unsigned count_bytes = inline_bytes_ == 8 ? 8 : 2;
    std::array<std::byte, 8> count{};
    if (!file_.read(offset, std::span(count).first(count_bytes))) return false;
    const std::uint64_t entries = number(count.data(), count_bytes);
    if (entries > file_.size() / entry_bytes_) return false;
    entries_.resize(entries * entry_bytes_);
    return file_.read(offset + count_bytes, entries_);
  }

  // The values of a numeric field, none when it is missing, of another type
  // or out of the file. `most` caps how many are read. Values past 32 bits
  // read as the largest 32-bit one: no decoder takes more.
  std::optional<std::vector<std::uint32_t>> values(std::uint16_t tag, std::uint64_t most) const {
    for (std::size_t at = 0; at + entry_bytes_ <= entries_.size(); at += entry_bytes_) {
      const std::byte* entry = entries_.data() + at;
      if (number(entry, 2) != tag) continue;
      const unsigned size = number_size(static_cast<std::uint32_t>(number(entry + 2, 2)));
      const std::uint64_t count = number(entry + 4, inline_bytes_);
      if (size == 0 || count == 0 || count > most) return std::nullopt;
      if (count * size > file_.size()) return std::nullopt;
      std::vector<std::byte> bytes(count * size);
      const std::byte* field = entry + 4 + inline_bytes_;
      if (bytes.size() <= inline_bytes_) {
        std::copy_n(field, bytes.size(), bytes.begin());
      } else if (!file_.read(number(field, inline_bytes_), bytes)) {
        return std::nullopt;
      }
      std::vector<std::uint32_t> out(count);
      for (std::uint64_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(number(bytes.data() + i * size, size), UINT32_MAX));
      }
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
  unsigned entry_bytes_;
  unsigned inline_bytes_;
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

// What the picture needs against what the whole file could hold at the
// compression's densest, for a file whose pieces cannot be told apart: a
// decoder works out missing counts of its own, or reads what it finds.
std::optional<std::string> whole_file_shortfall(const FileWindow& file, std::uint32_t compression,
                                                TiffPicture picture, std::uint64_t samples,
                                                std::uint64_t bits) {
  const std::uint64_t row_bytes = ceil_div(picture.width * samples * bits, 8);
  const Wide needed = Wide{row_bytes} * picture.height;
  if (reach(compression, file.size(), row_bytes, ceil_div(samples * bits, 8)) >= needed) {
    return std::nullopt;
  }
  return data_too_short(picture.width, picture.height, file.size());
}

}  // namespace

std::optional<std::string> tiff_data_shortfall(const FileWindow& file, TiffPicture decoded) {
  // Unless the first directory says otherwise: the picture the decoder
  // reported, at a bit a pixel, of a compression without a bound.
  const auto judge_whole = [&](std::uint32_t compression = 0, std::uint64_t samples = 1,
                               std::uint64_t bits = 1) {
    return whole_file_shortfall(file, compression, decoded, samples, bits);
  };
  std::array<std::byte, 16> header{};
  if (!file.read(0, std::span(header).first(8))) return judge_whole();
  const bool little = header[0] == std::byte{'I'};
  const bool big = Directory(file, little, false).number(header.data() + 2, 2) == 43;
  Directory directory(file, little, big);
  const std::uint64_t version = directory.number(header.data() + 2, 2);
  std::uint64_t first = directory.number(header.data() + 4, 4);
  if (big) {
    if (!file.read(0, header)) return judge_whole();
    first = directory.number(header.data() + 8, 8);
  } else if (version != 42) {
    return judge_whole();
  }
  if (!directory.read(first)) return judge_whole();

  const auto width = directory.value(kImageWidth);
  const auto height = directory.value(kImageLength);
  const std::uint32_t compression = directory.value(kCompression).value_or(1);
  const std::uint64_t samples =
      std::max<std::uint64_t>(directory.value(kSamplesPerPixel).value_or(1), 1);
  const std::uint64_t bits =
      std::max<std::uint64_t>(directory.first_value(kBitsPerSample).value_or(1), 1);
  const bool planes = directory.value(kPlanarConfiguration).value_or(1) == 2;
  if (!width || !height || *width == 0 || *height == 0) {
    return judge_whole(compression, samples, bits);
  }
  const TiffPicture declared{std::max<std::uint64_t>(*width, decoded.width),
                             std::max<std::uint64_t>(*height, decoded.height)};
  const auto judge_declared = [&] {
    return whole_file_shortfall(file, compression, declared, samples, bits);
  };
  // A piece of separate planes holds one sample of each pixel.
  const std::uint64_t piece_samples = planes ? 1 : samples;
  const std::uint64_t plane_count = planes ? samples : 1;

  Pieces pieces;
  pieces.pixel_bytes = ceil_div(piece_samples * bits, 8);
  const auto tile_width = directory.value(kTileWidth);
  const auto tile_length = directory.value(kTileLength);
  if (tile_width && tile_length) {
    if (*tile_width == 0 || *tile_length == 0) return judge_declared();
    const Wide tiles =
        Wide{ceil_div(*width, *tile_width)} * ceil_div(*height, *tile_length) * plane_count;
    if (tiles > file.size()) return judge_declared();  // more than the file has room for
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
    return judge_declared();
  }
  // libtiff works out counts of its own where a writer left them at 0.
  if (std::find(counts->begin(), counts->end(), 0u) != counts->end()) return judge_declared();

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
    needed += size;
    reachable += std::min(size, reach(compression, there, pieces.row_bytes, pieces.pixel_bytes));
    held += there;
  }
  if (reachable < needed) return data_too_short(*width, *height, held);
  // The pieces may be fine and the decoder's picture larger still.
  if (declared.width != *width || declared.height != *height) return judge_declared();
  return std::nullopt;
}

}  // namespace tovanel
