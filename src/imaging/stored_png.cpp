/*
 * Lays a PNG out as byte ranges whose positions are known before any pixel is copied, so several
 * threads can write theirs with pwrite at the same time. write_stored_png builds a head
 * (signature, IHDR, an IDAT with just the zlib header), one IDAT chunk per band of rows, and a
 * tail with the final empty block, the Adler-32 and IEND. band_data_bytes fixes the offsets, so
 * the code that fills a band must produce exactly that many bytes. Head and tail are written only
 * after the bands have succeeded.
 */
#include "imaging/stored_png.hpp"

#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "common/parallel_rows.hpp"

namespace tovanel {

namespace {

// A stored block gives its length in 16 bits, so this is the most one block can hold.
constexpr std::size_t kStoredBlockBytes = 65535;
// PNG caps a chunk's length at 2^31 - 1, although the field has 32 bits.
constexpr std::uint32_t kMaxChunkData = std::numeric_limits<std::int32_t>::max();
constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::optional<std::uint8_t> colour_type(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::Gray8:
      return 0;
    case PixelLayout::Rgb8:
      return 2;
    case PixelLayout::GrayAlpha8:
      return 4;
    case PixelLayout::Rgba8:
      return 6;
    default:
      return std::nullopt;
  }
}

// Big-endian, as PNG's integers and the Adler-32 at the end of a zlib stream both are: 258 is
// appended as 00 00 01 02.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A whole chunk: length, type, data, CRC of type and data.
std::vector<std::uint8_t> chunk(const char (&type)[5], std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out;
  // The 12 bytes around the data are length, type and CRC, four each.
  out.reserve(data.size() + 12);
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const auto crc = crc32(crc32(0, nullptr, 0), out.data() + 4, static_cast<uInt>(data.size() + 4));
  put_u32(out, static_cast<std::uint32_t>(crc));
  return out;
}

// The IDAT data of `rows` rows: each row a filter byte of 0 ("none") and its
// samples, cut into stored deflate blocks of a 5-byte header each, none of
// them the last.
std::size_t band_data_bytes(std::size_t rows, std::size_t row_bytes) {
  // For 100 rows of 5760 bytes raw is 100 * 5761 = 576100, which takes 9 blocks, so the result is
  // 576100 + 45 = 576145.
  const std::size_t raw = rows * (row_bytes + 1);
  return raw + 5 * ((raw + kStoredBlockBytes - 1) / kStoredBlockBytes);
}

// pwrite may take fewer bytes than it is given, so this goes on from where it stopped. It leaves
// the descriptor's own offset alone, which lets the band threads share one fd.
Result<void, std::string> pwrite_all(int fd, std::span<const std::uint8_t> bytes, off_t at) {
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), at);
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
    at += written;
  }
  return {};
}

}  // namespace

bool stored_png_takes(const DecodedImage& image) {
  // Any band, however few cores there are, fits in one chunk.
  return colour_type(image.layout).has_value() &&
         band_data_bytes(image.height, std::size_t{image.width} * bytes_per_pixel(image.layout)) <=
             kMaxChunkData;
}

// The checks come before any write, so a refused image leaves the file untouched. A later failure
// can leave some bands written, with the offset of `fd` still at its starting place.
Result<void, std::string> write_stored_png(const DecodedImage& image, int fd) {
  const auto type = colour_type(image.layout);
  // Also guards the use of *type below, since a layout without a colour type is refused here.
  if (!stored_png_takes(image)) {
    return std::unexpected(std::string("a stored PNG takes 8-bit samples, up to 2 GiB of them"));
  }
  const std::size_t row_bytes = std::size_t{image.width} * bytes_per_pixel(image.layout);
  // The threads index the pixels by row without further checks and rely on this one. A height of 0
  // would also make per_band 0, which is then divided by.
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() != row_bytes * std::size_t{image.height}) {
    return std::unexpected(std::string("the image's pixels do not match its size"));
  }
  const off_t start = ::lseek(fd, 0, SEEK_CUR);
  if (start < 0) return std::unexpected(std::string(std::strerror(errno)));

  std::vector<std::uint8_t> head(kSignature.begin(), kSignature.end());
  std::vector<std::uint8_t> header;
  put_u32(header, image.width);
  put_u32(header, image.height);
  // Bit depth 8, the colour type, then compression, filter method and interlacing, all 0.
  header.insert(header.end(), {8, *type, 0, 0, 0});
  const auto ihdr = chunk("IHDR", header);
  head.insert(head.end(), ihdr.begin(), ihdr.end());
  // The zlib stream's header: deflate, a 32 KiB window, no dictionary.
  const std::array<std::uint8_t, 2> zlib_header{0x78, 0x01};
  // A decoder joins the data of consecutive IDAT chunks into one stream, so these two bytes can
  // stand in a chunk of their own and band 0 is built like the others.
  const auto opening = chunk("IDAT", zlib_header);
  head.insert(head.end(), opening.begin(), opening.end());

  // One band per thread, each where the bands before it end.
  const std::size_t rows = image.height;
  std::size_t threads = row_threads(rows);
  const std::size_t per_band = (rows + threads - 1) / threads;
  // Rounding per_band up can leave threads without rows. With 9 rows and 6 threads per_band is 2
  // and 5 bands suffice; a sixth would start at row 10, and rows - band * per_band would wrap
  // around.
  threads = (rows + per_band - 1) / per_band;
  // One entry more than there are bands: the last is where the tail goes.
  std::vector<off_t> offsets(threads + 1);
  offsets[0] = start + static_cast<off_t>(head.size());
  for (std::size_t band = 0; band < threads; ++band) {
    const std::size_t band_rows = std::min(per_band, rows - band * per_band);
    offsets[band + 1] =
        offsets[band] + static_cast<off_t>(band_data_bytes(band_rows, row_bytes) + 12);
  }
  // Each band writes only its own slot here and in `written`, so the threads need no lock.
  std::vector<uLong> adlers(threads);
  std::vector<Result<void, std::string>> written(threads);
  const auto* pixels = reinterpret_cast<const std::uint8_t*>(image.pixels.data());
  const auto write_band = [&](std::size_t band) {
    const std::size_t begin = band * per_band;
    const std::size_t end = std::min(rows, begin + per_band);
    // The chunk made in place: its length and type, the blocks, its CRC.
    const std::size_t data_bytes = band_data_bytes(end - begin, row_bytes);
    std::vector<std::uint8_t> data;
    data.reserve(data_bytes + 12);
    put_u32(data, static_cast<std::uint32_t>(data_bytes));
    data.insert(data.end(), {'I', 'D', 'A', 'T'});
    std::size_t raw_left = (end - begin) * (row_bytes + 1);
    std::size_t block_left = 0;
    uLong adler = adler32(0, nullptr, 0);
    // Appends inflated bytes, opening a new stored block where one is full.
    const auto append = [&](const std::uint8_t* bytes, std::size_t count) {
      adler = adler32(adler, bytes, static_cast<uInt>(count));
      while (count > 0) {
        if (block_left == 0) {
          // raw_left shortens the last block of the band: 576100 bytes make eight blocks of 65535
          // and one of 51820. The header is a byte of 0 (stored, not last), the length and its
          // complement, both low byte first.
          const auto length = static_cast<std::uint16_t>(std::min(kStoredBlockBytes, raw_left));
          const auto inverse = static_cast<std::uint16_t>(~length);
          data.insert(data.end(), {0x00, static_cast<std::uint8_t>(length & 0xFF),
                                   static_cast<std::uint8_t>(length >> 8),
                                   static_cast<std::uint8_t>(inverse & 0xFF),
                                   static_cast<std::uint8_t>(inverse >> 8)});
          block_left = length;
        }
        // A row may run across a block's end; the loop then opens the next block for the rest.
        const std::size_t part = std::min(count, block_left);
        data.insert(data.end(), bytes, bytes + part);
        bytes += part;
        count -= part;
        block_left -= part;
        raw_left -= part;
      }
    };
    const std::uint8_t no_filter = 0;
    for (std::size_t y = begin; y < end; ++y) {
      append(&no_filter, 1);
      append(pixels + y * row_bytes, row_bytes);
    }
    adlers[band] = adler;
    // The CRC is not appended yet, so size() - 4 leaves out just the length field.
    put_u32(data, static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), data.data() + 4,
                                                   static_cast<uInt>(data.size() - 4))));
    written[band] = pwrite_all(fd, data, offsets[band]);
  };
  {
    // Leaving this scope joins the threads, so `written` and `adlers` are complete when read
    // below. The calling thread does band 0 itself.
    std::vector<std::jthread> workers;
    for (std::size_t band = 1; band < threads; ++band) workers.emplace_back(write_band, band);
    write_band(0);
  }
  for (auto& band : written) {
    if (!band) return band;
  }

  uLong adler = adlers[0];
  for (std::size_t band = 1; band < threads; ++band) {
    const std::size_t band_rows = std::min(per_band, rows - band * per_band);
    // The bands must be combined in row order, each with its inflated length: filter bytes count,
    // block headers do not.
    adler = adler32_combine(adler, adlers[band], static_cast<z_off_t>(band_rows * (row_bytes + 1)));
  }
  // The last block, empty, then the checksum of everything inflated.
  std::vector<std::uint8_t> closing{0x01, 0x00, 0x00, 0xFF, 0xFF};
  put_u32(closing, static_cast<std::uint32_t>(adler));
  std::vector<std::uint8_t> tail = chunk("IDAT", closing);
  const auto iend = chunk("IEND", {});
  tail.insert(tail.end(), iend.begin(), iend.end());

  if (auto written = pwrite_all(fd, head, start); !written) return written;
  if (auto written = pwrite_all(fd, tail, offsets[threads]); !written) return written;
  const off_t end = offsets[threads] + static_cast<off_t>(tail.size());
  // pwrite has not moved the offset, so it is set past the file here.
  if (::lseek(fd, end, SEEK_SET) < 0) return std::unexpected(std::string(std::strerror(errno)));
  return {};
}

}  // namespace tovanel
