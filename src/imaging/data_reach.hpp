#pragma once
// The most pixels a file's coded data can make, codec by codec: each bound is
// the densest coding the codec has, so a picture that declares more than its
// data can reach is cut short or lies about its size. Such files are refused
// before any decoder allocates the picture they declare; many decoders would
// otherwise fill in the missing rest, and a few bytes could cost gigabytes.
#include <cstdint>
#include <string>

namespace tovanel {

// Deflate (PNG, TIFF): a match of 258 bytes costs two bits at the least.
inline constexpr std::uint64_t kDeflateBytesPerByte = 258 * 4;

// LZW (GIF, TIFF): one code names a string of at most 4096 entries, and codes
// are never narrower than the code size they start at plus one bit.
inline constexpr std::uint64_t kLzwLongestString = 4096;

// JPEG: every 8 x 8 block of the full-resolution component takes at least a
// bit for its DC value in Huffman coding, sequential or progressive.
inline constexpr std::uint64_t kJpegPixelsPerByte = 64 * 8;

// Arithmetic-coded JPEG has no such floor: its coder spends a small part of
// a bit on a decision it expects, and the encoder drops the zero bytes that
// end a scan, so a flat 48-megapixel picture holds 3 bytes of scan data. Its
// data need only hold a byte beside the 2-byte end marker; past that the
// memory limit holds it.
inline constexpr std::uint64_t kJpegArithmeticLeastBytes = 2 + 1;

// VP8 (lossy WebP): a key frame codes each 16 x 16 macroblock's luma and
// chroma modes with fixed probabilities, which cost more than a bit
// together, whatever its coefficients cost.
inline constexpr std::uint64_t kVp8PixelsPerByte = 16 * 16 * 8;

// PackBits (TIFF): a two-byte run repeats one byte 128 times.
inline constexpr std::uint64_t kPackBitsBytesPerByte = 128 / 2;

// Zstandard (TIFF): a run block of up to 128 KiB of one byte takes a
// 3-byte header and the byte.
inline constexpr std::uint64_t kZstdBytesPerByte = (128 << 10) / 4;

// CCITT fax (TIFF): a row coded as the same as the one above takes a bit.
inline constexpr std::uint64_t kFaxRowsPerByte = 8;

// The cause of a refused picture: what it declares and what holds it.
std::string data_too_short(std::uint64_t width, std::uint64_t height, std::uint64_t data_bytes);

// The cause of a refused chunk, box or block whose declared length runs past
// the end of the file.
std::string runs_past_end(const std::string& what, std::uint64_t at, std::uint64_t length,
                          std::uint64_t file_size);

}  // namespace tovanel
