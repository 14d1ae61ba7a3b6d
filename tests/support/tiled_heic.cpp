/*
 * Cuts an RGB picture into square tiles, has each encoded as a HEIC file of its own, and joins the
 * results by hand into one HEIC whose main item is a grid. For each tile, encode_tile makes the
 * file and tile_of takes from it the decoder configuration, colour box and coded bytes.
 * write_tiled_heic then builds the boxes that describe the items, and puts the coded bytes behind
 * them unchanged. Item numbers, property numbers and the order of the media data must agree across
 * these boxes.
 */
#include "support/tiled_heic.hpp"
#include "common/result.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "imaging/png_encoder.hpp"
#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tovanel::testing {

namespace {

using Bytes = std::vector<std::uint8_t>;

// A size of 0 reads nothing and gives 0, which tile_of relies on for iloc fields of no width.
std::uint64_t read_be(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = (value << 8) | bytes[at + i];
  return value;
}

void put_be(Bytes& out, std::uint64_t value, std::size_t size) {
  // Highest byte first: the value 0x0102 in two bytes is pushed as 1, then 2.
  for (std::size_t i = size; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void put_type(Bytes& out, std::string_view type) {
  out.insert(out.end(), type.begin(), type.end());
}

// A box around `body`, with a version and flags when it is a full box.
Bytes box(std::string_view type, const Bytes& body, std::optional<std::uint32_t> full = {}) {
  Bytes out;
  // The size counts the header too: a full box with an 8-byte body is 8 + 4 + 8 = 20 bytes.
  put_be(out, 8 + (full ? 4 : 0) + body.size(), 4);
  put_type(out, type);
  // The version is the top byte of this number and the flags are the lower 24 bits.
  if (full) put_be(out, *full, 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

void append(Bytes& out, const Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}

// The boxes one after another in `bytes[begin, end)`, as (type, start, size).
struct Box {
  std::string type;
  std::size_t start;
  std::size_t size;
  std::size_t body;  // where the content starts, past the header
};

std::vector<Box> boxes_in(std::span<const std::uint8_t> bytes, std::size_t begin, std::size_t end) {
  std::vector<Box> found;
  while (begin + 8 <= end) {
    const auto size = static_cast<std::size_t>(read_be(bytes, begin, 4));
    // Ends the list at a box that overruns its parent or has a size below 8; the special sizes 0
    // (up to the end) and 1 (64-bit size follows) therefore end it too.
    if (size < 8 || begin + size > end) break;
    found.push_back({std::string(reinterpret_cast<const char*>(bytes.data() + begin + 4), 4), begin,
                     size, begin + 8});
    begin += size;
  }
  return found;
}

// The first match, as a pointer into `boxes`: it is good only while that vector lives unchanged.
// Null when there is none.
const Box* find(const std::vector<Box>& boxes, std::string_view type) {
  for (const auto& b : boxes) {
    if (b.type == type) return &b;
  }
  return nullptr;
}

// What one encoded tile brings: its decoder configuration, its colour box
// when it has one, and its coded picture.
struct Tile {
  Bytes hvcc;  // the whole hvcC box
  Bytes colr;  // the whole colr box, or nothing
  Bytes data;
};

// Goes down from meta to its child boxes, copies the properties it needs whole, headers included,
// and then gathers the primary item's bytes through iloc.
Result<Tile, std::string> tile_of(const Bytes& file) {
  const std::span<const std::uint8_t> bytes(file);
  const auto top = boxes_in(bytes, 0, bytes.size());
  const Box* meta = find(top, "meta");
  if (meta == nullptr) return std::unexpected(std::string("the tile has no meta box"));
  // meta is a full box, so its children start after 4 bytes of version and flags; iprp and ipco
  // below are plain boxes and need no such step.
  const auto inside = boxes_in(bytes, meta->body + 4, meta->start + meta->size);
  const Box* pitm = find(inside, "pitm");
  const Box* iloc = find(inside, "iloc");
  const Box* iprp = find(inside, "iprp");
  if (pitm == nullptr || iloc == nullptr || iprp == nullptr) {
    return std::unexpected(std::string("the tile lacks pitm, iloc or iprp"));
  }
  const std::uint64_t primary = read_be(bytes, pitm->body + 4, 2);
  Tile tile;
  const auto properties = boxes_in(bytes, iprp->body, iprp->start + iprp->size);
  if (const Box* ipco = find(properties, "ipco")) {
    for (const auto& p : boxes_in(bytes, ipco->body, ipco->start + ipco->size)) {
      if (p.type == "hvcC" && tile.hvcc.empty()) {
        tile.hvcc.assign(file.begin() + p.start, file.begin() + p.start + p.size);
      }
      if (p.type == "colr" && tile.colr.empty()) {
        tile.colr.assign(file.begin() + p.start, file.begin() + p.start + p.size);
      }
    }
  }
  if (tile.hvcc.empty()) return std::unexpected(std::string("the tile has no hvcC"));
  // The primary item's extents.
  std::size_t at = iloc->body;
  const unsigned version = bytes[at];
  at += 4;
  // Each half byte is the width of a field: 0x44 means 4-byte offsets and 4-byte lengths.
  const unsigned offset_size = bytes[at] >> 4;
  const unsigned length_size = bytes[at] & 15;
  const unsigned base_size = bytes[at + 1] >> 4;
  const unsigned index_size = version >= 1 ? bytes[at + 1] & 15 : 0;
  at += 2;
  // Version 2 widens both the item count and the item ids to 32 bits.
  const std::size_t id_size = version == 2 ? 4 : 2;
  const std::uint64_t items = read_be(bytes, at, id_size);
  at += id_size;
  for (std::uint64_t n = 0; n < items; ++n) {
    const std::uint64_t id = read_be(bytes, at, id_size);
    at += id_size;
    if (version >= 1) at += 2;  // construction method
    at += 2;                    // data reference index
    const std::uint64_t base = read_be(bytes, at, base_size);
    at += base_size;
    const std::uint64_t extents = read_be(bytes, at, 2);
    at += 2;
    for (std::uint64_t e = 0; e < extents; ++e) {
      at += index_size;
      const std::uint64_t offset = read_be(bytes, at, offset_size);
      at += offset_size;
      const std::uint64_t length = read_be(bytes, at, length_size);
      at += length_size;
      // Entries vary in length, so those of other items are still read through to reach the next
      // one.
      if (id != primary) continue;
      if (base + offset + length > file.size()) {
        return std::unexpected(std::string("the tile's data lies past its end"));
      }
      // An item may be split into several extents; joined in the listed order they make up its
      // data.
      tile.data.insert(tile.data.end(), file.begin() + static_cast<std::ptrdiff_t>(base + offset),
                       file.begin() + static_cast<std::ptrdiff_t>(base + offset + length));
    }
  }
  // Also the outcome when iloc does not list the primary item.
  if (tile.data.empty()) return std::unexpected(std::string("the tile has no coded data"));
  return tile;
}

// One tile of `rgb`, its edge pixels repeated past the picture, as a file of
// its own, made by heif-enc: libx265 in this process would stay allocated
// after it, where the leak checker sees it.
Result<Bytes, std::string> encode_tile(const DecodedImage& rgb, std::uint32_t left,
                                       std::uint32_t top, int quality, const std::string& preset,
                                       const std::filesystem::path& folder) {
  DecodedImage tile;
  tile.width = kHeicTileSide;
  tile.height = kHeicTileSide;
  tile.layout = PixelLayout::Rgb8;
  tile.pixels.resize(std::size_t{kHeicTileSide} * kHeicTileSide * 3);
  const auto* pixels = reinterpret_cast<const std::uint8_t*>(rgb.pixels.data());
  auto* out = reinterpret_cast<std::uint8_t*>(tile.pixels.data());
  for (std::uint32_t y = 0; y < kHeicTileSide; ++y) {
    // Clamping repeats the last row: in a picture 100 rows high, tile rows past 99 read row 99.
    // The columns do the same below.
    const std::uint32_t sy = std::min(top + y, rgb.height - 1);
    for (std::uint32_t x = 0; x < kHeicTileSide; ++x) {
      const std::uint32_t sx = std::min(left + x, rgb.width - 1);
      std::memcpy(out + (std::size_t(y) * kHeicTileSide + x) * 3,
                  pixels + (std::size_t(sy) * rgb.width + sx) * 3, 3);
    }
  }
  // The tiles share these two names, so the coded file is read into memory before the next call
  // replaces it.
  const auto png = folder / "tile.png";
  const auto heic = folder / "tile.heic";
  if (auto written = write_png_file(tile, png); !written) {
    return std::unexpected("cannot write a tile: " + written.error());
  }
  if (!run_program({"heif-enc", "-q", std::to_string(quality), "-p", "preset=" + preset,
                    png.string(), "-o", heic.string()})) {
    return std::unexpected(std::string("heif-enc could not encode a tile"));
  }
  std::ifstream in(heic, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes infe(std::uint32_t id, std::string_view type, bool hidden) {
  Bytes body;
  put_be(body, id, 2);
  put_be(body, 0, 2);  // protection index
  put_type(body, type);
  body.push_back(0);  // empty name
  // Version 2 of the box has the 16-bit id and four-letter type written above; flag 1 marks the
  // item as hidden.
  return box("infe", body, (2u << 24) | (hidden ? 1u : 0u));
}

}  // namespace

Result<void, std::string> write_tiled_heic(const DecodedImage& rgb,
                                           const std::filesystem::path& path, int quality,
                                           std::string_view preset) {
  // The grid stores the picture's width and height in 16 bits each, hence the limit.
  if (rgb.layout != PixelLayout::Rgb8 || rgb.width == 0 || rgb.height == 0 || rgb.width > 65535 ||
      rgb.height > 65535) {
    return std::unexpected(std::string("a tiled HEIC is made from 8-bit RGB of at most 65535"));
  }
  // Rounds up so that a partial tile covers the remainder: for a side of 512, a width of 1025
  // gives (1025 + 511) / 512 = 3.
  const std::uint32_t columns = (rgb.width + kHeicTileSide - 1) / kHeicTileSide;
  const std::uint32_t rows = (rgb.height + kHeicTileSide - 1) / kHeicTileSide;
  TempDir work;
  std::vector<Tile> tiles;
  for (std::uint32_t row = 0; row < rows; ++row) {
    for (std::uint32_t column = 0; column < columns; ++column) {
      auto file = encode_tile(rgb, column * kHeicTileSide, row * kHeicTileSide, quality,
                              std::string(preset), work.path());
      if (!file) return std::unexpected(file.error());
      auto tile = tile_of(*file);
      if (!tile) return std::unexpected(tile.error());
      tiles.push_back(std::move(*tile));
    }
  }
  const std::size_t count = tiles.size();
  // An ipma entry of one byte has seven bits for the property number. The second test admits up to
  // 62 tiles, as 2 * 62 + 3 = 127; the highest number used is then 62 + 3 = 65.
  if (count + 1 > 0xFFFE || 2 * count + 3 > 127) {
    return std::unexpected(std::string("too many tiles for one grid"));
  }
  // Item 1 is the grid, items 2 on the tiles in rows; properties 1 to N are
  // the tiles' hvcC, then the tile's ispe, the picture's ispe, and the colr.
  Bytes grid;
  put_be(grid, 0, 1);  // version
  put_be(grid, 0, 1);  // 16-bit output sizes
  // Rows and columns are stored less one, so a single row is written as 0.
  put_be(grid, rows - 1, 1);
  put_be(grid, columns - 1, 1);
  put_be(grid, rgb.width, 2);
  put_be(grid, rgb.height, 2);

  Bytes ipco;
  // A property's number is its place in ipco counted from 1, so the order of these appends must
  // match the numbers computed below.
  for (const auto& tile : tiles) append(ipco, tile.hvcc);
  Bytes tile_size;
  put_be(tile_size, kHeicTileSide, 4);
  put_be(tile_size, kHeicTileSide, 4);
  append(ipco, box("ispe", tile_size, 0));
  Bytes picture_size;
  put_be(picture_size, rgb.width, 4);
  put_be(picture_size, rgb.height, 4);
  append(ipco, box("ispe", picture_size, 0));
  const bool colour = !tiles.front().colr.empty();
  // The first tile's colour box serves the grid and all tiles.
  if (colour) append(ipco, tiles.front().colr);
  const auto tile_ispe = static_cast<std::uint8_t>(count + 1);
  const auto picture_ispe = static_cast<std::uint8_t>(count + 2);
  const auto colr = static_cast<std::uint8_t>(count + 3);

  // Ties items to properties; the top bit of an entry marks it essential. With two tiles and a
  // colour box, the hvcC are 1 and 2, the sizes 3 and 4, the colour 5: the grid gets 0x04 0x85,
  // and item 3 gets 0x82 0x03 0x85.
  Bytes ipma;
  put_be(ipma, count + 1, 4);
  put_be(ipma, 1, 2);
  ipma.push_back(colour ? 2 : 1);
  ipma.push_back(picture_ispe);
  if (colour) ipma.push_back(0x80 | colr);
  for (std::size_t i = 0; i < count; ++i) {
    put_be(ipma, i + 2, 2);
    ipma.push_back(colour ? 3 : 2);
    ipma.push_back(static_cast<std::uint8_t>(0x80 | (i + 1)));  // hvcC, essential
    ipma.push_back(tile_ispe);
    if (colour) ipma.push_back(0x80 | colr);
  }
  Bytes iprp = box("ipco", ipco);
  append(iprp, box("ipma", ipma, 0));

  Bytes iinf;
  put_be(iinf, count + 1, 2);
  append(iinf, infe(1, "grid", false));
  // The tiles are hidden so that readers offer the grid as the picture, not its parts.
  for (std::size_t i = 0; i < count; ++i)
    append(iinf, infe(static_cast<std::uint32_t>(i + 2), "hvc1", true));

  Bytes dimg;
  put_be(dimg, 1, 2);
  put_be(dimg, count, 2);
  // The grid is filled row by row in the order of these references, the order in which the tiles
  // were encoded.
  for (std::size_t i = 0; i < count; ++i) put_be(dimg, i + 2, 2);
  Bytes iref = box("dimg", dimg);

  Bytes hdlr;
  put_be(hdlr, 0, 4);
  put_type(hdlr, "pict");
  hdlr.insert(hdlr.end(), 12, 0);  // reserved
  hdlr.push_back(0);
  Bytes pitm;
  // Item 1, the grid, is the primary item.
  put_be(pitm, 1, 2);

  Bytes ftyp;
  put_type(ftyp, "heic");
  put_be(ftyp, 0, 4);
  put_type(ftyp, "mif1");
  put_type(ftyp, "heic");
  const Bytes ftyp_box = box("ftyp", ftyp);

  // The item locations point into the media data after the meta box, whose
  // size does not depend on the offsets written in it.
  const auto meta_with = [&](std::uint64_t data_start) {
    Bytes iloc;
    iloc.push_back(0x44);  // 4-byte offsets and lengths
    iloc.push_back(0x00);  // no base offset
    put_be(iloc, count + 1, 2);
    std::uint64_t at = data_start;
    const auto item = [&](std::uint32_t id, std::size_t length) {
      put_be(iloc, id, 2);
      put_be(iloc, 0, 2);  // data reference
      put_be(iloc, 1, 2);  // one extent
      put_be(iloc, at, 4);
      put_be(iloc, length, 4);
      at += length;
    };
    // `at` moves on with each call, so the items must come in the order in which mdat holds them:
    // the grid, then the tiles.
    item(1, grid.size());
    for (std::size_t i = 0; i < count; ++i)
      item(static_cast<std::uint32_t>(i + 2), tiles[i].data.size());
    Bytes meta = box("hdlr", hdlr, 0);
    append(meta, box("pitm", pitm, 0));
    append(meta, box("iloc", iloc, 0));
    append(meta, box("iinf", iinf, 0));
    append(meta, box("iref", iref, 0));
    append(meta, box("iprp", iprp));
    return box("meta", meta, 0);
  };
  // A first pass with offset 0 just measures the box; the second writes the real offsets. The 8 is
  // the mdat header: with ftyp at 24 bytes and a meta box of 600, the data starts at 632.
  const std::size_t meta_size = meta_with(0).size();
  const std::uint64_t data_start = ftyp_box.size() + meta_size + 8;
  Bytes file = ftyp_box;
  append(file, meta_with(data_start));
  // The grid's 8 bytes come first, so the first tile begins 8 bytes after data_start.
  Bytes mdat = grid;
  for (const auto& tile : tiles) append(mdat, tile.data);
  append(file, box("mdat", mdat));

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  if (!out) return std::unexpected("cannot write " + path.string());
  return {};
}

}  // namespace tovanel::testing
