/*
 * Finds the EXIF block in a photo file and turns it into attributes. The first 12 bytes pick a
 * container walker, which returns the bare TIFF block without its "Exif" header; the parser puts
 * one such header back for libexif and copies two directories out. TIFF files take a separate
 * reader that yields attributes directly. The walkers share one file position, so each must leave
 * it exactly at the next segment or chunk.
 */
#include "imaging/exif_reader.hpp"

#include <libexif/exif-data.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/buffered_file.hpp"
#include "imaging/heic_decoder.hpp"
#include "imaging/tiff_ifd_reader.hpp"

namespace tovanel {

namespace {

using namespace std::string_view_literals;
using Bytes = std::vector<std::uint8_t>;

struct ExifDataUnref {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}
std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

bool has_prefix(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// The length is given because the text ends in two zero bytes, which a plain literal conversion
// would cut off.
constexpr std::string_view kExifHeader{"Exif\0\0", 6};

// Reads `length` bytes at the current position, when the file holds them.
std::optional<Bytes> read_block(BufferedFile& file, std::uint64_t length) {
  // Checked before the allocation, so a damaged length field of nearly 4 GiB costs no memory.
  if (length > file.size() - std::min(file.position(), file.size())) return std::nullopt;
  Bytes block(length);
  if (!file.read_exact(block)) return std::nullopt;
  return block;
}

// JPEG: the APP1 segment that starts with the EXIF header, before the scan data.
std::optional<Bytes> find_jpeg_block(BufferedFile& file) {
  // Passes the two-byte start-of-image marker.
  if (!file.seek(2)) return std::nullopt;
  for (;;) {
    std::array<std::uint8_t, 1> byte{};
    if (!file.read_exact(byte)) return std::nullopt;
    if (byte[0] != 0xFF) return std::nullopt;
    std::uint8_t marker = 0xFF;
    // A marker may be preceded by any number of 0xFF fill bytes.
    while (marker == 0xFF) {
      if (!file.read_exact(byte)) return std::nullopt;
      marker = byte[0];
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // end of image, start of scan
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length field
    std::array<std::uint8_t, 2> length_bytes{};
    if (!file.read_exact(length_bytes)) return std::nullopt;
    // The length counts its own two bytes: 0x0010 leaves 14 bytes of content, and a value below 2
    // would wrap in the subtractions below.
    const unsigned length = (unsigned{length_bytes[0]} << 8) | length_bytes[1];
    if (length < 2) return std::nullopt;
    if (marker == 0xE1) {
      auto segment = read_block(file, length - 2);
      if (!segment) return std::nullopt;
      // APP1 also carries other data such as XMP. A segment without the header is dropped, and as
      // it was read in full, the loop goes on at the next marker.
      if (has_prefix(*segment, kExifHeader)) {
        segment->erase(segment->begin(), segment->begin() + kExifHeader.size());
        return segment;
      }
    } else if (!file.skip(length - 2)) {
      return std::nullopt;
    }
  }
}

// PNG: the eXIf chunk.
std::optional<Bytes> find_png_block(BufferedFile& file) {
  if (!file.seek(8)) return std::nullopt;
  for (;;) {
    std::array<std::uint8_t, 8> head{};
    if (!file.read_exact(head)) return std::nullopt;
    const std::uint32_t length = be32(head.data());
    const std::string_view type(reinterpret_cast<const char*>(head.data() + 4), 4);
    if (type == "eXIf") return read_block(file, length);
    // The chunk length leaves out the 4-byte checksum that follows the data. The sum is made in 64
    // bits, so 0xFFFFFFFF + 4 does not wrap to a small skip.
    if (type == "IEND" || !file.skip(std::uint64_t{length} + 4)) return std::nullopt;
  }
}

// WebP: the EXIF chunk of the RIFF container, with or without the EXIF header.
std::optional<Bytes> find_webp_block(BufferedFile& file) {
  // Passes "RIFF", the container size and "WEBP", four bytes each.
  if (!file.seek(12)) return std::nullopt;
  for (;;) {
    std::array<std::uint8_t, 8> head{};
    if (!file.read_exact(head)) return std::nullopt;
    const std::uint32_t length = le32(head.data() + 4);
    const std::string_view type(reinterpret_cast<const char*>(head.data()), 4);
    if (type == "EXIF") {
      auto block = read_block(file, length);
      if (block && has_prefix(*block, kExifHeader)) {
        block->erase(block->begin(), block->begin() + kExifHeader.size());
      }
      return block;
    }
    // RIFF pads chunks to an even size without counting the pad byte: a length of 5 skips 6.
    if (!file.skip(std::uint64_t{length} + (length & 1))) return std::nullopt;
  }
}

// Keeps text, shorts and rationals as typed values and turns every other format into libexif's
// printable form. Numbers are still in the block's byte order here, so the order has to be passed
// along.
ExifValue value_of(const ExifEntry& entry, ExifByteOrder order) {
  const std::span<const std::uint8_t> data(entry.data, entry.data != nullptr ? entry.size : 0);
  const size_t components = entry.components;
  switch (entry.format) {
    case EXIF_FORMAT_ASCII:
      return exif_ascii_from_bytes(data);
    case EXIF_FORMAT_SHORT:
      // The component count comes from the file, so it is held against the bytes present: 3 shorts
      // need 6. An entry that falls short is not read as numbers and goes on to the text form
      // below.
      if (data.size() >= components * 2) {
        ExifShorts shorts;
        for (size_t i = 0; i < components; ++i) {
          shorts.values.push_back(exif_get_short(entry.data + i * 2, order));
        }
        return shorts;
      }
      break;
    case EXIF_FORMAT_RATIONAL:
      if (data.size() >= components * 8) {
        ExifRationals rationals;
        for (size_t i = 0; i < components; ++i) {
          const ::ExifRational r = exif_get_rational(entry.data + i * 8, order);
          rationals.values.push_back({r.numerator, r.denominator});
        }
        return rationals;
      }
      break;
    default:
      break;
  }
  std::array<char, 1024> text{};
  // libexif takes a non-const entry, hence the cast; the text is cut to fit the buffer.
  exif_entry_get_value(const_cast<ExifEntry*>(&entry), text.data(), text.size());
  return ExifOtherValue{text.data()};
}

void copy_directory(ExifData* data, ExifIfd ifd, ExifDirectory directory, ExifAttributes& out) {
  const ExifContent* content = data->ifd[ifd];
  if (content == nullptr) return;
  const ExifByteOrder order = exif_data_get_byte_order(data);
  for (unsigned i = 0; i < content->count; ++i) {
    const ExifEntry* entry = content->entries[i];
    if (entry != nullptr)
      out.set(directory, static_cast<std::uint16_t>(entry->tag), value_of(*entry, order));
  }
}

}  // namespace

std::optional<ExifAttributes> parse_exif_block(std::span<const std::uint8_t> tiff) {
  // The sv suffix keeps the zero byte in each four-byte mark, which a conversion from a plain
  // literal would lose or stop at.
  if (!has_prefix(tiff, "II*\0"sv) && !has_prefix(tiff, "MM\0*"sv)) {
    return std::nullopt;
  }
  // libexif takes the block as it appears in a JPEG segment, behind the EXIF header.
  Bytes framed(kExifHeader.begin(), kExifHeader.end());
  framed.insert(framed.end(), tiff.begin(), tiff.end());
  std::unique_ptr<ExifData, ExifDataUnref> data(exif_data_new());
  if (!data) return std::nullopt;
  // Read the fields as stored: no repairs, no defaults added, no tags dropped.
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
  // Both options must be cleared before the load, since that is when libexif applies them.
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(data.get(), framed.data(), static_cast<unsigned>(framed.size()));
  ExifAttributes attributes;
  // Just the primary and GPS directories are copied, so fields of the EXIF sub-directory, such as
  // exposure time, do not appear in the result.
  copy_directory(data.get(), EXIF_IFD_0, ExifDirectory::Primary, attributes);
  copy_directory(data.get(), EXIF_IFD_GPS, ExifDirectory::Gps, attributes);
  // libexif reports no error from the load, so a block that yields no field counts as unreadable.
  if (attributes.empty()) return std::nullopt;
  return attributes;
}

std::optional<ExifAttributes> read_exif_attributes(const std::filesystem::path& path) {
  auto file = BufferedFile::open(path);
  if (!file) return std::nullopt;
  std::array<std::uint8_t, 12> head{};
  // Files shorter than 12 bytes end here, which lets the signature tests below index the array
  // freely.
  if (!file->read_exact(head)) return std::nullopt;
  const std::span<const std::uint8_t> h(head);
  std::optional<Bytes> block;
  if (h[0] == 0xFF && h[1] == 0xD8) {
    block = find_jpeg_block(*file);
  } else if (has_prefix(h, "\x89PNG\r\n\x1a\n")) {
    block = find_png_block(*file);
  } else if (has_prefix(h, "RIFF") && has_prefix(h.subspan(8), "WEBP")) {
    block = find_webp_block(*file);
  } else if (has_prefix(h, "II*\0"sv) || has_prefix(h, "MM\0*"sv)) {
    // Offsets in a TIFF file count from the start of the file, so the open file itself is handed
    // on instead of a block cut from it.
    return read_tiff_file_attributes(*file);
  } else if (has_prefix(h.subspan(4), "ftyp")) {
    // An ISO media file has its box size in the first four bytes and "ftyp" after it. The stream
    // is closed first because the HEIF reader works from the path.
    file.reset();
    block = read_heif_exif(path);
  }
  if (!block) return std::nullopt;
  return parse_exif_block(*block);
}

}  // namespace tovanel
