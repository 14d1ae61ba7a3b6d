/*
 * Chooses how each icon picture is stored and assembles the icon file. encode_ico_entry scans the
 * pixels once for alpha and distinct colours; the outcome selects png_entry or bitmap_entry, and
 * the palette gathered on the way supplies the bitmap's indices. ico_file_bytes then writes a
 * directory whose offsets count from the start of the file, followed by the data in the same
 * order. Directory and bitmap fields are written low byte first.
 */
#include "imaging/ico_encoder.hpp"

#include <algorithm>
#include <map>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "imaging/pixel_conversion.hpp"
#include "imaging/png_encoder.hpp"

namespace tovanel {

namespace {

// Both limits count pixels, not edges: 4096 is a 64 x 64 picture.
constexpr std::size_t kLargestBitmapPixels = 4096;
// A full 8-bit palette takes 1,024 bytes and saves two bytes per pixel against 24 bits, so before
// padding it breaks even at 512 pixels. Squares reach that from an edge of 23 (529 pixels).
constexpr std::size_t kSmallestEightBitPixels = 512;

void put_u16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put_u16(out, value & 0xFFFF);
  put_u16(out, value >> 16);
}

// Rows of a bitmap are padded to whole 32-bit words.
std::size_t row_bytes(std::uint32_t width, unsigned bits) {
  // 5 pixels at 24 bits are 120 bits, rounded up to 4 words or 16 bytes; 33 pixels at 1 bit take 8
  // bytes.
  return (std::size_t{width} * bits + 31) / 32 * 4;
}

struct Rgba {
  std::uint8_t r, g, b, a;
};

Rgba pixel_at(const DecodedImage& image, std::size_t index) {
  const std::byte* p = image.pixels.data() + index * 4;
  return {std::to_integer<std::uint8_t>(p[0]), std::to_integer<std::uint8_t>(p[1]),
          std::to_integer<std::uint8_t>(p[2]), std::to_integer<std::uint8_t>(p[3])};
}

// Alpha is left out, so the colour under a fully transparent pixel still takes a palette slot.
std::uint32_t rgb_key(Rgba p) {
  return (std::uint32_t{p.r} << 16) | (p.g << 8) | p.b;
}

Result<IcoEntry, std::string> png_entry(const DecodedImage& rgba8, bool with_alpha) {
  IcoEntry entry;
  entry.size = rgba8.width;
  entry.png = true;
  entry.bits_per_pixel = with_alpha ? 32 : 24;
  auto encoded = TRY(encode_png(with_alpha ? rgba8 : to_rgb8(rgba8)));
  entry.data = std::move(encoded);
  return entry;
}

// Palette indices by RGB colour, in order of first appearance.
using Palette = std::map<std::uint32_t, std::uint8_t>;

// A bitmap entry; `palette` serves the depths of 8 bits and less.
IcoEntry bitmap_entry(const DecodedImage& rgba8, unsigned bits, const Palette& palette) {
  const std::uint32_t side = rgba8.width;
  const bool indexed = bits <= 8;
  const std::size_t colour_row = row_bytes(side, bits);
  const std::size_t mask_row = row_bytes(side, 1);

  IcoEntry entry;
  entry.size = side;
  entry.bits_per_pixel = static_cast<std::uint16_t>(bits);
  // The directory holds this in one byte, where the 256 colours of an 8-bit entry do not fit; they
  // are written as 0.
  entry.palette_colours = bits == 1 ? 2 : bits == 4 ? 16 : 0;
  std::vector<std::uint8_t>& out = entry.data;
  put_u32(out, 40);
  put_u32(out, side);
  put_u32(out, side * 2);  // colour rows and mask rows
  put_u16(out, 1);
  put_u16(out, bits);
  put_u32(out, 0);  // no compression
  put_u32(out, static_cast<std::uint32_t>((colour_row + mask_row) * side));
  put_u32(out, 0);
  put_u32(out, 0);
  put_u32(out, 0);  // all 2^bits palette entries
  put_u32(out, 0);
  if (indexed) {
    // 8, 64 or 1,024 bytes for 1, 4 or 8 bits. Slots without a colour stay black but must be
    // written, or the pixel rows would start too early.
    std::vector<std::uint8_t> table(std::size_t{4} << bits, 0);  // B, G, R, 0
    for (const auto& [key, index] : palette) {
      table[index * 4 + 0] = static_cast<std::uint8_t>(key & 0xFF);
      table[index * 4 + 1] = static_cast<std::uint8_t>((key >> 8) & 0xFF);
      table[index * 4 + 2] = static_cast<std::uint8_t>(key >> 16);
    }
    out.insert(out.end(), table.begin(), table.end());
  }
  // Rows bottom-up, as bitmaps store them.
  for (std::uint32_t row = side; row-- > 0;) {
    std::vector<std::uint8_t> line(colour_row, 0);
    for (std::uint32_t x = 0; x < side; ++x) {
      const Rgba p = pixel_at(rgba8, std::size_t{row} * side + x);
      if (!indexed) {
        line[x * 3 + 0] = p.b;
        line[x * 3 + 1] = p.g;
        line[x * 3 + 2] = p.r;
        continue;
      }
      // at() throws for a colour not in the palette, so an indexed depth may be passed only when
      // the palette holds every colour of the picture.
      const unsigned index = palette.at(rgb_key(p));
      const std::size_t bit = std::size_t{x} * bits;
      // The leftmost pixel takes the highest bits. At 4 bits, x = 2 starts at bit 8 and shifts by
      // 4 into the upper half of byte 1; x = 3 shifts by 0 into the lower half.
      line[bit / 8] |= static_cast<std::uint8_t>(index << (8 - bits - bit % 8));
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  // The AND mask follows the colour rows, also bottom-up; a set bit marks a transparent pixel.
  for (std::uint32_t row = side; row-- > 0;) {
    std::vector<std::uint8_t> line(mask_row, 0);
    for (std::uint32_t x = 0; x < side; ++x) {
      if (pixel_at(rgba8, std::size_t{row} * side + x).a == 0) {
        line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  return entry;
}

}  // namespace

Result<IcoEntry, std::string> encode_ico_entry(const DecodedImage& rgba8) {
  // The exact buffer size keeps pixel_at inside the pixels, and bitmap_entry uses the width for
  // both edges.
  if (rgba8.layout != PixelLayout::Rgba8 || rgba8.width != rgba8.height || rgba8.width == 0 ||
      rgba8.width > 256 || rgba8.pixels.size() != std::size_t{rgba8.width} * rgba8.height * 4) {
    return std::unexpected(
        std::string("an icon entry is a square 8-bit RGBA picture of 1 to 256 pixels"));
  }
  const std::size_t pixels = std::size_t{rgba8.width} * rgba8.height;
  bool soft_alpha = false;
  bool all_opaque = true;
  Palette palette;
  bool many_colours = false;  // more than 256: counting stops there
  for (std::size_t i = 0; i < pixels; ++i) {
    const Rgba p = pixel_at(rgba8, i);
    soft_alpha |= p.a != 0 && p.a != 255;
    all_opaque &= p.a == 255;
    // Skips only the colour count; the alpha flags above still need every pixel.
    if (many_colours || palette.contains(rgb_key(p))) continue;
    if (palette.size() == 256) {
      many_colours = true;
    } else {
      // The index is the count so far, 0 to 255, which is why a 257th colour must not get here.
      palette.emplace(rgb_key(p), static_cast<std::uint8_t>(palette.size()));
    }
  }
  if (soft_alpha) return png_entry(rgba8, true);
  if (pixels > kLargestBitmapPixels) return png_entry(rgba8, !all_opaque);
  // Stays at 24 for over 256 colours, and for small pictures with more than 16: 20 x 20 with 100
  // colours is 400 pixels, under the 8-bit minimum.
  unsigned bits = 24;
  if (!many_colours) {
    if (palette.size() <= 2) {
      bits = 1;
    } else if (palette.size() <= 16) {
      bits = 4;
    } else if (pixels >= kSmallestEightBitPixels) {
      bits = 8;
    }
  }
  return bitmap_entry(rgba8, bits, palette);
}

std::vector<std::uint8_t> ico_file_bytes(const std::vector<IcoEntry>& entries) {
  std::vector<std::uint8_t> out;
  put_u16(out, 0);
  put_u16(out, 1);  // icon
  put_u16(out, static_cast<std::uint32_t>(entries.size()));
  // Data starts behind the 6-byte header and 16 bytes per entry, so at byte 38 for two entries.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
  for (const auto& entry : entries) {
    // An edge of 256 does not fit in a byte and is stored as 0.
    const auto edge = static_cast<std::uint8_t>(entry.size >= 256 ? 0 : entry.size);
    out.push_back(edge);
    out.push_back(edge);
    out.push_back(entry.palette_colours);
    out.push_back(0);
    put_u16(out, entry.png ? 0 : 1);
    put_u16(out, entry.bits_per_pixel);
    put_u32(out, static_cast<std::uint32_t>(entry.data.size()));
    put_u32(out, offset);
    offset += static_cast<std::uint32_t>(entry.data.size());
  }
  for (const auto& entry : entries) out.insert(out.end(), entry.data.begin(), entry.data.end());
  return out;
}

}  // namespace tovanel
