/*
 * Turns the entries of a TIFF's first directory, and of the GPS directory it points to, into
 * ExifAttributes. read_tiff_file_attributes checks byte order and version, then has a TiffWalker
 * bound to that order read the directories by seeking in the shared file. A directory's entries
 * are loaded whole before their values are fetched, because fetching a value can move the file
 * position. A value that cannot be read is skipped without giving up the rest.
 */
#include "imaging/tiff_ifd_reader.hpp"

#include <array>
#include <string>
#include <vector>

namespace tovanel {

namespace {

constexpr std::uint16_t kGpsDirectoryPointer = 0x8825;
constexpr std::uint16_t kTypeAscii = 2;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;
constexpr std::uint16_t kTypeRational = 5;
// Values longer than this are image data (strip tables and the like), never a field we read.
constexpr std::uint64_t kMaxValueBytes = 64 * 1024;

// Bytes per element of a TIFF field type; 0 marks a type not listed, whose entry read_value drops.
unsigned type_size(std::uint16_t type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
    case 11:
      return 4;
    case 5:
    case 10:
    case 12:
      return 8;
    default:
      return 0;
  }
}

class TiffWalker {
 public:
  TiffWalker(BufferedFile& file, bool little) : file_(file), little_(little) {}

  // The bytes 01 02 are 513 in a little-endian file and 258 in a big-endian one.
  std::uint16_t u16(const std::uint8_t* p) const {
    return little_ ? static_cast<std::uint16_t>(p[0] | (p[1] << 8))
                   : static_cast<std::uint16_t>((p[0] << 8) | p[1]);
  }
  std::uint32_t u32(const std::uint8_t* p) const {
    return little_ ? std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) |
                         (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24)
                   : (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                         (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
  }

  // Reads every entry of the directory at `offset`; returns the GPS pointer if seen.
  std::optional<std::uint32_t> read_directory(std::uint32_t offset, ExifDirectory directory,
                                              ExifAttributes& out) {
    std::array<std::uint8_t, 2> count_bytes{};
    if (!file_.seek(offset) || !file_.read_exact(count_bytes)) return std::nullopt;
    const std::uint16_t count = u16(count_bytes.data());
    // An entry is a tag and a type of 2 bytes each, a count of 4, and 4 bytes holding the value or
    // its offset. The 16-bit count keeps this below 768 KiB.
    std::vector<std::uint8_t> entries(size_t{count} * 12);
    if (!file_.read_exact(entries)) return std::nullopt;
    std::optional<std::uint32_t> gps;
    for (std::uint16_t i = 0; i < count; ++i) {
      const std::uint8_t* e = entries.data() + size_t{i} * 12;
      const std::uint16_t tag = u16(e);
      const std::uint16_t type = u16(e + 2);
      const std::uint32_t n = u32(e + 4);
      // Followed only from the primary directory, so a GPS directory cannot lead on to another
      // one. The pointer is also stored below as an ordinary attribute.
      if (directory == ExifDirectory::Primary && tag == kGpsDirectoryPointer && type == kTypeLong &&
          n >= 1) {
        gps = u32(e + 8);
      }
      if (auto value = read_value(type, n, e + 8)) out.set(directory, tag, std::move(*value));
    }
    return gps;
  }

 private:
  std::optional<ExifValue> read_value(std::uint16_t type, std::uint32_t count,
                                      const std::uint8_t* inline_value) {
    const unsigned size = type_size(type);
    if (size == 0) return std::nullopt;
    // A 32-bit count times 8 needs more than 32 bits. The limit is checked before the buffer is
    // allocated, so a damaged count cannot ask for gigabytes.
    const std::uint64_t total = std::uint64_t{count} * size;
    if (total > kMaxValueBytes) return std::nullopt;
    std::vector<std::uint8_t> bytes(total);
    // Up to 4 bytes lie in the entry itself, from its first byte on: two SHORTs are inline, while
    // three take 6 bytes and are read at the offset given instead.
    if (total <= 4) {
      std::copy(inline_value, inline_value + total, bytes.begin());
    } else if (!file_.seek(u32(inline_value)) || !file_.read_exact(bytes)) {
      return std::nullopt;
    }
    switch (type) {
      case kTypeAscii:
        return exif_ascii_from_bytes(bytes);
      case kTypeShort: {
        ExifShorts shorts;
        for (std::uint32_t i = 0; i < count; ++i) shorts.values.push_back(u16(&bytes[i * 2]));
        return shorts;
      }
      case kTypeRational: {
        ExifRationals rationals;
        for (std::uint32_t i = 0; i < count; ++i) {
          rationals.values.push_back({u32(&bytes[i * 8]), u32(&bytes[i * 8 + 4])});
        }
        return rationals;
      }
      // Other types are kept as text: LONGs as a list such as "8, 16", the rest as a summary, so
      // two values of type 10 become "16 bytes of type 10".
      default: {
        std::string text;
        if (type == kTypeLong) {
          for (std::uint32_t i = 0; i < count; ++i) {
            if (!text.empty()) text += ", ";
            text += std::to_string(u32(&bytes[i * 4]));
          }
        } else {
          text = std::to_string(total) + " bytes of type " + std::to_string(type);
        }
        return ExifOtherValue{std::move(text)};
      }
    }
  }

  BufferedFile& file_;
  bool little_;
};

}  // namespace

// Gives nullopt for a short header, an unknown byte order, a version other than 42 (BigTIFF has
// 43), or when no attribute was found.
std::optional<ExifAttributes> read_tiff_file_attributes(BufferedFile& file) {
  std::array<std::uint8_t, 8> header{};
  if (!file.seek(0) || !file.read_exact(header)) return std::nullopt;
  const bool little = header[0] == 'I' && header[1] == 'I';
  if (!little && !(header[0] == 'M' && header[1] == 'M')) return std::nullopt;
  TiffWalker walker(file, little);
  if (walker.u16(header.data() + 2) != 42) return std::nullopt;
  ExifAttributes attributes;
  const auto gps =
      walker.read_directory(walker.u32(header.data() + 4), ExifDirectory::Primary, attributes);
  // The result is ignored: if the GPS directory cannot be read, the primary attributes are still
  // returned.
  if (gps) walker.read_directory(*gps, ExifDirectory::Gps, attributes);
  if (attributes.empty()) return std::nullopt;
  return attributes;
}

}  // namespace tovanel
