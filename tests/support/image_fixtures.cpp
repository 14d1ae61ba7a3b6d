/*
 * Makes image files for tests in two ways: real pictures encoded through libvips, libjpeg or
 * outside programs, and files put together byte by byte whose headers can claim what an ordinary
 * encoder would not write. The hand-made ones append to a string through the small put helpers,
 * and the TIFF and EXIF builders share one directory writer. EXIF blocks are built apart from the
 * pictures and then spliced into finished JPEG, PNG or WebP bytes. Most failures are thrown as
 * runtime_error, while the program runners return false.
 */
#include "support/image_fixtures.hpp"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "imaging/image_encoders.hpp"
#include "imaging/png_encoder.hpp"
#include "imaging/vips_handles.hpp"
#include "imaging/vips_runtime.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_images.hpp"

namespace tovanel::testing {

namespace {

// Low byte first, as BMP, ICO, WebP and "II" TIFF files want it: 0x0102 becomes 02 01.
void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// High byte first, the order PNG uses for its lengths, sizes and checksums.
void put32_be(std::string& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Reads what put32 writes; at() throws out_of_range when the four bytes run past the end.
std::uint32_t get32(const std::string& in, size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(in.at(at + i));
  return v;
}

// One TIFF directory entry before it is placed. count is in units of the type, not bytes, and
// value holds the full data whatever its length; serialize_ifd decides where it goes.
struct Entry {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  std::string value;  // already in little-endian order
};

// Type 2 is ASCII, whose count includes the closing NUL: "N" gives count 2.
Entry ascii_entry(std::uint16_t tag, const std::string& text) {
  return {tag, 2, static_cast<std::uint32_t>(text.size() + 1), text + std::string(1, '\0')};
}

// Type 5 is a pair of 32-bit numbers, numerator first. Three of them take 24 bytes, so the value
// lands behind the directory and not inside the entry.
Entry rationals_entry(std::uint16_t tag, const std::array<std::array<std::uint32_t, 2>, 3>& r) {
  std::string value;
  for (const auto& [num, den] : r) {
    put32(value, num);
    put32(value, den);
  }
  return {tag, 5, 3, value};
}

// Must give exactly the length serialize_ifd produces, since offsets are computed from it before
// anything is written. Two entries, one with a 24-byte value, take 2 + 24 + 4 + 24 = 54 bytes.
size_t ifd_size(const std::vector<Entry>& entries) {
  size_t size = 2 + 12 * entries.size() + 4;
  for (const Entry& e : entries) {
    if (e.value.size() > 4) size += e.value.size() + (e.value.size() & 1);
  }
  return size;
}

// One directory placed at `offset` of the block, its long values after it.
std::string serialize_ifd(std::vector<Entry> entries, std::uint32_t offset) {
  // TIFF wants the tags in ascending order; sorting here lets callers add entries in any order.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  std::string out, data;
  put16(out, static_cast<std::uint16_t>(entries.size()));
  // Long values start right after the entry table and the next-directory link. One entry at offset
  // 8 puts them at 8 + 2 + 12 + 4 = 26.
  std::uint32_t data_at = offset + static_cast<std::uint32_t>(2 + 12 * entries.size() + 4);
  for (const Entry& e : entries) {
    put16(out, e.tag);
    put16(out, e.type);
    put32(out, e.count);
    // A value of up to four bytes sits in the entry itself, left-aligned and filled with zeros; a
    // longer one leaves its offset there.
    if (e.value.size() <= 4) {
      std::string inline_value = e.value;
      inline_value.resize(4, '\0');
      out += inline_value;
    } else {
      put32(out, data_at + static_cast<std::uint32_t>(data.size()));
      data += e.value;
      // Keeps the next value on an even offset; ifd_size counts this same padding byte.
      if (data.size() & 1) data += '\0';
    }
  }
  // A zero link: no further directory follows.
  put32(out, 0);
  return out + data;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit without a table.
std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<std::uint8_t>(c);
    // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

VipsBandFormat band_format(int bits) {
  switch (bits) {
    case 16:
      return VIPS_FORMAT_USHORT;
    case 32:
      return VIPS_FORMAT_FLOAT;
    default:
      return VIPS_FORMAT_UCHAR;
  }
}

// libjpeg's highest successive-approximation bit for 8-bit samples.
constexpr int kTopBit = 10;

// DC first, then its refinements, then per component each AC coefficient from
// its top bit plane down; cut off after `count` scans.
std::vector<jpeg_scan_info> scan_script(int components, int count) {
  std::vector<jpeg_scan_info> script;
  // Adds one scan for a single coefficient, and does nothing once the script has its count, so the
  // loops below need no exit of their own.
  const auto add = [&](int comps, int first_component, int spectrum, int ah, int al) {
    if (static_cast<int>(script.size()) >= count) return;
    jpeg_scan_info scan{};
    scan.comps_in_scan = comps;
    for (int i = 0; i < comps; ++i) scan.component_index[i] = first_component + i;
    scan.Ss = spectrum;
    scan.Se = spectrum;
    scan.Ah = ah;
    scan.Al = al;
    script.push_back(scan);
  };
  // The first pass has Ah 0 and Al 10; each refinement names the bit before it, so the next is Ah
  // 10, Al 9, down to Ah 1, Al 0. DC scans may take the components together, but progressive AC
  // scans must take them one at a time.
  for (int al = kTopBit; al >= 0; --al) add(components, 0, 0, al == kTopBit ? 0 : al + 1, al);
  for (int c = 0; c < components; ++c) {
    for (int k = 1; k < 64; ++k) {
      for (int al = kTopBit; al >= 0; --al) add(1, c, k, al == kTopBit ? 0 : al + 1, al);
    }
  }
  // The loops yield 11 DC scans and 63 * 11 AC scans per component: 704 for gray, 2090 for three
  // components. A larger count throws.
  if (static_cast<int>(script.size()) < count) throw std::runtime_error("too many scans asked");
  return script;
}

// Owns the libjpeg state and its output buffer, so both are released when an exception leaves the
// encoder. cinfo points into this object's own errors, which a copy would still refer to; hence no
// copying.
struct JpegCompressor {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  JpegCompressor() {
    cinfo.err = jpeg_std_error(&errors);
    // libjpeg is C: nothing may unwind through it.
    errors.error_exit = [](j_common_ptr c) {
      (*c->err->output_message)(c);
      // error_exit must not return, so a fatal libjpeg error ends the whole test process.
      std::abort();
    };
    jpeg_create_compress(&cinfo);
  }
  JpegCompressor(const JpegCompressor&) = delete;
  JpegCompressor& operator=(const JpegCompressor&) = delete;
  ~JpegCompressor() {
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest allocates with malloc when it is given a null buffer; free also accepts the
    // null of an object that never encoded.
    std::free(buffer);
  }
};

}  // namespace

// With `scans` the file gets exactly that many scans from scan_script, possibly stopping before
// full precision; without it, libjpeg's usual progression is used.
std::string progressive_jpeg(const FixturePixels& pixels, std::optional<int> scans) {
  if (pixels.bits != 8 || (pixels.bands != 1 && pixels.bands != 3)) {
    throw std::runtime_error("progressive_jpeg takes 8-bit gray or RGB");
  }
  JpegCompressor jpeg;
  jpeg_compress_struct& cinfo = jpeg.cinfo;
  jpeg_mem_dest(&cinfo, &jpeg.buffer, &jpeg.size);
  cinfo.image_width = static_cast<JDIMENSION>(pixels.width);
  cinfo.image_height = static_cast<JDIMENSION>(pixels.height);
  cinfo.input_components = pixels.bands;
  cinfo.in_color_space = pixels.bands == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  // One sample per pixel for each component, chroma included. This must follow jpeg_set_defaults,
  // which sets the sampling factors itself.
  for (int i = 0; i < cinfo.num_components; ++i) {
    cinfo.comp_info[i].h_samp_factor = 1;
    cinfo.comp_info[i].v_samp_factor = 1;
  }
  // cinfo keeps a bare pointer into this vector, so it is declared outside the branch and lives
  // until compression has finished.
  std::vector<jpeg_scan_info> script;
  if (scans) {
    script = scan_script(cinfo.num_components, *scans);
    cinfo.scan_info = script.data();
    cinfo.num_scans = static_cast<int>(script.size());
  } else {
    jpeg_simple_progression(&cinfo);
  }
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(pixels.width) * pixels.bands);
  while (cinfo.next_scanline < cinfo.image_height) {
    // Samples lie row by row with their bands interleaved, so a row starts at its number times
    // width * bands.
    const size_t at = static_cast<size_t>(cinfo.next_scanline) * row.size();
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<JSAMPLE>(pixels.samples[at + i]);
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  // buffer and size hold their final values only after jpeg_finish_compress, as libjpeg may
  // replace the buffer while it grows.
  return std::string(reinterpret_cast<const char*>(jpeg.buffer), jpeg.size);
}

// The header claims any size without the memory or data for it. IHDR carries its proper CRC; after
// it come 16 filler bytes in an IDAT chunk with a zero CRC field, and no IEND.
std::string png_header_claiming(std::uint32_t width, std::uint32_t height) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr = "IHDR";
  put32_be(ihdr, width);
  put32_be(ihdr, height);
  ihdr += std::string("\x08\x06\0\0\0", 5);  // 8 bits, RGBA, no interlace
  // The length counts the 13 data bytes alone, while the CRC also covers the chunk's type.
  put32_be(png, 13);
  png += ihdr;
  put32_be(png, crc32(ihdr));
  put32_be(png, 16);
  png += "IDAT" + std::string(16, '\x55');
  put32_be(png, 0);
  return png;
}

// Wraps the given pixel array in a 14-byte file header, a 40-byte info header and the palette. The
// array is written as it is, so row padding, row order and compression are up to the caller.
std::string bmp_file(const BmpFixture& bmp) {
  constexpr std::uint32_t kHeaders = 14 + 40;
  const auto palette_bytes = static_cast<std::uint32_t>(bmp.palette.size() * 4);
  std::string out = "BM";
  put32(out, kHeaders + palette_bytes + static_cast<std::uint32_t>(bmp.pixel_array.size()));
  put32(out, 0);
  // Where the pixels start: 54 without a palette, 62 with two colours.
  put32(out, kHeaders + palette_bytes);
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(bmp.width));
  put32(out, static_cast<std::uint32_t>(bmp.height));
  put16(out, 1);  // planes
  put16(out, bmp.bits);
  put32(out, bmp.compression);
  put32(out, static_cast<std::uint32_t>(bmp.pixel_array.size()));
  put32(out, 2835);  // 72 dpi, both ways
  put32(out, 2835);
  put32(out, static_cast<std::uint32_t>(bmp.palette.size()));
  put32(out, 0);  // every colour matters
  // BMP stores a palette colour as blue, green, red and a zero byte.
  for (const auto& [red, green, blue] : bmp.palette) {
    out += static_cast<char>(blue);
    out += static_cast<char>(green);
    out += static_cast<char>(red);
    out += '\0';
  }
  return out + bmp.pixel_array;
}

// The strip's bytes are not checked against the claimed size or compression, so a test can pair a
// header with data that does not fit it.
std::string tiff_of_one_strip(std::uint32_t width, std::uint32_t height, std::uint16_t samples,
                              std::uint16_t compression, const std::string& strip) {
  const auto short_entry = [](std::uint16_t tag, std::uint16_t value) {
    std::string v;
    put16(v, value);
    return Entry{tag, 3, 1, v};
  };
  const auto long_entry = [](std::uint16_t tag, std::uint32_t value) {
    std::string v;
    put32(v, value);
    return Entry{tag, 4, 1, v};
  };
  std::vector<Entry> entries = {
      long_entry(256, width),
      long_entry(257, height),
      short_entry(258, 8),
      short_entry(259, compression),
      short_entry(262, samples == 1 ? 1 : 2),  // black is zero, or RGB
      long_entry(273, 0),                      // the strip's place, set below
      short_entry(277, samples),
      long_entry(278, height),
      long_entry(279, static_cast<std::uint32_t>(strip.size())),
      short_entry(284, 1),
  };
  // The placeholder has the same length as the real offset, so the directory's size is already
  // right: ten inline entries take 126 bytes and the strip starts at 134. Index 5 must stay the
  // place of tag 273.
  const auto strip_at = static_cast<std::uint32_t>(8 + ifd_size(entries));
  entries[5] = long_entry(273, strip_at);
  std::string out("II*\0", 4);
  put32(out, 8);
  return out + serialize_ifd(entries, 8) + strip;
}

// A JPEG with complete headers whose scan holds no coded data: the end marker directly follows the
// scan header.
std::string jpeg_without_data(std::uint16_t width, std::uint16_t height, int components,
                              bool arithmetic) {
  const auto segment = [](char marker, const std::string& body) {
    std::string out = {'\xff', marker};
    // The length counts its own two bytes and the body, but not the marker.
    const auto length = static_cast<std::uint16_t>(body.size() + 2);
    out += static_cast<char>(length >> 8);
    out += static_cast<char>(length & 0xFF);
    return out + body;
  };
  std::string frame = {'\x08',
                       static_cast<char>(height >> 8),
                       static_cast<char>(height & 0xFF),
                       static_cast<char>(width >> 8),
                       static_cast<char>(width & 0xFF),
                       static_cast<char>(components)};
  std::string scan = {static_cast<char>(components)};
  for (int i = 1; i <= components; ++i) {
    frame += {static_cast<char>(i), '\x11', '\0'};  // full resolution, table 0
    scan += {static_cast<char>(i), '\0'};
  }
  scan += {'\0', '\x3f', '\0'};  // the whole spectrum, no approximation
  // One code of one bit each: DC difference 0, end of block.
  const std::string one_symbol = std::string(1, '\x01') + std::string(15, '\0') + '\0';
  std::string jpeg = "\xff\xd8";
  // Quantization table 0 with 64 steps of 1.
  jpeg += segment('\xdb', '\0' + std::string(64, '\x01'));
  jpeg += segment(arithmetic ? '\xc9' : '\xc0', frame);
  // The leading byte names the table: 0x00 is DC table 0 and 0x10 is AC table 0. Arithmetic coding
  // uses no Huffman tables, so they are left out there.
  if (!arithmetic)
    jpeg += segment('\xc4', '\x00' + one_symbol) + segment('\xc4', '\x10' + one_symbol);
  return jpeg + segment('\xda', scan) + "\xff\xd9";
}

std::string ico_holding_png(const std::string& png, int width, int height) {
  std::string ico;
  put16(ico, 0);  // reserved
  put16(ico, 1);  // icon
  put16(ico, 1);  // one image
  // One byte cannot hold 256, so the format writes it as 0; larger sizes become 0 here as well.
  ico += static_cast<char>(width >= 256 ? 0 : width);
  ico += static_cast<char>(height >= 256 ? 0 : height);
  ico += '\0';  // no palette
  ico += '\0';
  put16(ico, 1);   // planes
  put16(ico, 32);  // bits per pixel
  put32(ico, static_cast<std::uint32_t>(png.size()));
  // The PNG follows the 6-byte header and the single 16-byte directory entry, at offset 22.
  put32(ico, 6 + 16);
  return ico + png;
}

// Points the first directory's link at kMissingTiffDirectory and leaves the other bytes as they
// were.
std::string tiff_with_missing_next_directory(const std::string& tiff) {
  if (tiff.compare(0, 4, std::string("II*\0", 4)) != 0) {
    throw std::runtime_error("not a little-endian TIFF");
  }
  const std::uint32_t first = get32(tiff, 4);
  const std::uint32_t entries = static_cast<std::uint8_t>(tiff.at(first)) |
                                (static_cast<std::uint8_t>(tiff.at(first + 1)) << 8);
  std::string next;
  put32(next, kMissingTiffDirectory);
  std::string out = tiff;
  // The link comes after the entry count and the entries: with a first directory at 8 holding 3
  // entries, it is at 8 + 2 + 36 = 46.
  out.replace(first + 2 + 12 * entries, 4, next);
  return out;
}

// The same arguments give the same pixels. The pattern wraps every 64 steps, and the factors make
// neighbours and bands differ.
FixturePixels gradient_pixels(int width, int height, int bands, int bits) {
  FixturePixels p{width, height, bands, bits, {}, false};
  const double top = bits == 16 ? 65535.0 : bits == 32 ? 1.0 : 255.0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int b = 0; b < bands; ++b) {
        // For x, y and b all 1 the sum is 49, so t is 49/63 and an 8-bit sample becomes 198.
        const double t = static_cast<double>((x * 7 + y * 13 + b * 29) % 64) / 63.0;
        p.samples.push_back(bits == 32 ? t : std::round(t * top));
      }
    }
  }
  return p;
}

// Packs the samples into their real width, wraps them as a libvips image and saves that in memory.
// The casts drop fractions and do not clamp, so samples must already fit the chosen depth.
std::string encode_image(const FixturePixels& pixels, FixtureFormat format) {
  if (!tovanel::ensure_vips_started()) throw std::runtime_error("libvips did not start");
  const VipsBandFormat fmt = band_format(pixels.bits);
  const size_t sample_bytes = pixels.bits / 8;
  std::vector<std::uint8_t> raw(pixels.samples.size() * sample_bytes);
  for (size_t i = 0; i < pixels.samples.size(); ++i) {
    const double s = pixels.samples[i];
    if (pixels.bits == 8) {
      raw[i] = static_cast<std::uint8_t>(s);
    } else if (pixels.bits == 16) {
      const auto v = static_cast<std::uint16_t>(s);
      std::memcpy(&raw[i * 2], &v, 2);
    } else {
      const auto v = static_cast<float>(s);
      std::memcpy(&raw[i * 4], &v, 4);
    }
  }
  // libvips takes a copy, so raw need not outlive the image.
  tovanel::VipsImagePtr image(vips_image_new_from_memory_copy(raw.data(), raw.size(), pixels.width,
                                                              pixels.height, pixels.bands, fmt));
  if (!image) throw std::runtime_error("vips image: " + tovanel::take_vips_error());
  // One or two bands count as gray, the second being alpha.
  const bool gray = pixels.bands <= 2;
  image->Type = pixels.bits == 16 ? (gray ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_RGB16)
                                  : (gray ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB);
  // Four CMYK bands would otherwise pass for RGB with alpha.
  if (pixels.cmyk) image->Type = VIPS_INTERPRETATION_CMYK;
  void* buffer = nullptr;
  size_t size = 0;
  // Stays -1 for a format the switch does not know, which then throws like a failed save.
  int rc = -1;
  switch (format) {
    case FixtureFormat::Jpeg:
      // Top quality and full-resolution chroma keep the decoded pixels close to the samples.
      rc = vips_jpegsave_buffer(image.get(), &buffer, &size, "Q", 100, "subsample_mode",
                                VIPS_FOREIGN_SUBSAMPLE_OFF, "strip", TRUE, nullptr);
      break;
    case FixtureFormat::Png:
      rc = vips_pngsave_buffer(image.get(), &buffer, &size, "strip", TRUE, nullptr);
      break;
    case FixtureFormat::Webp:
      rc = vips_webpsave_buffer(image.get(), &buffer, &size, "lossless", TRUE, "strip", TRUE,
                                nullptr);
      break;
    case FixtureFormat::Gif:
      rc = vips_gifsave_buffer(image.get(), &buffer, &size, nullptr);
      break;
    case FixtureFormat::Tiff:
      rc = vips_tiffsave_buffer(image.get(), &buffer, &size, "strip", TRUE, nullptr);
      break;
    case FixtureFormat::Bmp:
      rc = vips_magicksave_buffer(image.get(), &buffer, &size, "format", "bmp", nullptr);
      break;
    case FixtureFormat::Bmp2:
      rc = vips_magicksave_buffer(image.get(), &buffer, &size, "format", "bmp2", nullptr);
      break;
    case FixtureFormat::Bmp3:
      rc = vips_magicksave_buffer(image.get(), &buffer, &size, "format", "bmp3", nullptr);
      break;
    case FixtureFormat::Ico:
      rc = vips_magicksave_buffer(image.get(), &buffer, &size, "format", "ico", nullptr);
      break;
  }
  if (rc != 0) throw std::runtime_error("vips save: " + tovanel::take_vips_error());
  std::string out(static_cast<const char*>(buffer), size);
  // The saved buffer was allocated by GLib, so it goes back through g_free once copied.
  g_free(buffer);
  return out;
}

// Builds a little TIFF file: an 8-byte header, IFD0 and, when asked, the GPS directory. Setting
// both orientation fields writes tag 274 twice, once as a short and once as a long.
std::string make_exif_block(const ExifFixture& fields) {
  std::vector<Entry> ifd0;
  if (fields.orientation) {
    std::string v;
    put16(v, *fields.orientation);
    ifd0.push_back({274, 3, 1, v});
  }
  if (fields.orientation_as_long) {
    std::string v;
    put32(v, *fields.orientation_as_long);
    ifd0.push_back({274, 4, 1, v});
  }
  if (fields.make) ifd0.push_back(ascii_entry(0x010F, *fields.make));
  if (fields.model) ifd0.push_back(ascii_entry(0x0110, *fields.model));
  std::vector<Entry> gps;
  if (fields.gps) {
    gps.push_back(ascii_entry(1, fields.gps->latitude_ref));
    gps.push_back(rationals_entry(2, fields.gps->latitude));
    gps.push_back(ascii_entry(3, fields.gps->longitude_ref));
    gps.push_back(rationals_entry(4, fields.gps->longitude));
    // The pointer's value depends on IFD0's size, which the pointer itself is part of.
    ifd0.push_back({0x8825, 4, 1, std::string(4, '\0')});
    std::string v;
    // With orientation alone beside the pointer, IFD0 takes 2 + 24 + 4 = 30 bytes and the GPS
    // directory starts at 38, which is out.size() when it is appended below.
    put32(v, static_cast<std::uint32_t>(8 + ifd_size(ifd0)));
    ifd0.back().value = v;
  }
  std::string out = "II*";
  out += '\0';
  put32(out, 8);
  out += serialize_ifd(ifd0, 8);
  if (!gps.empty()) out += serialize_ifd(gps, static_cast<std::uint32_t>(out.size()));
  return out;
}

// Puts an APP1 segment right behind the two-byte start marker. The segment's length has 16 bits
// and counts 8 bytes besides the block, so a block may hold at most 65527 bytes.
std::string jpeg_with_exif(const std::string& jpeg, const std::string& block) {
  std::string segment = "\xFF\xE1";
  const size_t length = 2 + 6 + block.size();
  segment += static_cast<char>(length >> 8);
  segment += static_cast<char>(length & 0xFF);
  segment += std::string("Exif\0\0", 6) + block;
  return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

// The input must open with the signature and IHDR, as PNG requires; the new chunk then stands
// ahead of the image data.
std::string png_with_exif(const std::string& png, const std::string& block) {
  // After the signature (8 bytes) and the IHDR chunk (25 bytes).
  std::string chunk;
  put32_be(chunk, static_cast<std::uint32_t>(block.size()));
  const std::string body = "eXIf" + block;
  chunk += body;
  put32_be(chunk, crc32(body));
  return png.substr(0, 33) + chunk + png.substr(33);
}

std::string webp_with_exif(const std::string& webp, const std::string& block) {
  // libvips writes an EXIF chunk of its own; ours takes its place.
  std::string out = webp.substr(0, 12);
  // Walks the chunks after "RIFF", the size and "WEBP", copying those not named EXIF. A VP8X
  // chunk's flags are copied unchanged.
  for (size_t at = 12; at + 8 <= webp.size();) {
    const std::uint32_t size = static_cast<std::uint8_t>(webp[at + 4]) |
                               (static_cast<std::uint8_t>(webp[at + 5]) << 8) |
                               (static_cast<std::uint8_t>(webp[at + 6]) << 16) |
                               (std::uint32_t{static_cast<std::uint8_t>(webp[at + 7])} << 24);
    // Chunks are padded to an even length that their size field leaves out: size 5 occupies 8 + 5
    // + 1 = 14 bytes.
    const size_t whole = 8 + size + (size & 1);
    if (webp.compare(at, 4, "EXIF") != 0) out += webp.substr(at, whole);
    at += whole;
  }
  out += "EXIF";
  put32(out, static_cast<std::uint32_t>(block.size()));
  out += block;
  if (block.size() & 1) out += '\0';
  std::string riff_size;
  // The RIFF size leaves out its own first 8 bytes and must be set after the new chunk and its
  // padding are in.
  put32(riff_size, static_cast<std::uint32_t>(out.size() - 8));
  out.replace(4, 4, riff_size);
  return out;
}

bool run_program(const std::vector<std::string>& argv) {
  ChildProcess child(argv);
  // Reading comes before the timed wait, so the 120 seconds begin once read_all has returned.
  child.read_all();
  return child.wait(std::chrono::seconds(120)) == 0;
}

// False when heif-enc exits with an error, which lets a test decide what to do without a HEIC
// file.
bool make_heic(const std::filesystem::path& source, const std::filesystem::path& heic) {
  return run_program({"heif-enc", "-q", "90", source.string(), "-o", heic.string()});
}

void write_jpeg_of(const std::filesystem::path& path, const DecodedImage& rgb,
                   const std::string& exif) {
  auto bytes = encode_jpeg(rgb, 90);
  // A failed assertion returns from this function alone: the caller goes on, with no file written.
  ASSERT_TRUE(bytes) << bytes.error();
  std::string text(bytes->begin(), bytes->end());
  if (!exif.empty()) text = jpeg_with_exif(text, exif);
  write_file(path, text);
}

void write_solid_png(const std::filesystem::path& path, int width, int height,
                     std::array<std::uint8_t, 3> rgb) {
  const DecodedImage image = filled_image(PixelLayout::Rgb8, static_cast<std::uint32_t>(width),
                                          static_cast<std::uint32_t>(height), rgb);
  // Throws instead of asserting, so the caller does not go on without its file.
  if (!write_png_file(image, path)) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace tovanel::testing
