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
// Arithmetic coding is held to the same: its decoder makes zeros of whatever
// follows the end of the data, so a file that stops at once would decode as
// a whole grey picture, and no photo comes near a bit per block.
inline constexpr std::uint64_t kJpegPixelsPerByte = 64 * 8;

// PackBits (TIFF): a two-byte run repeats one byte 128 times.
inline constexpr std::uint64_t kPackBitsBytesPerByte = 128 / 2;

// CCITT fax (TIFF): a row coded as the same as the one above takes a bit.
inline constexpr std::uint64_t kFaxRowsPerByte = 8;

// The cause of a refused picture: what it declares and what holds it.
std::string data_too_short(std::uint64_t width, std::uint64_t height, std::uint64_t data_bytes);

// The cause of a refused chunk, box or block whose declared length runs past
// the end of the file.
std::string runs_past_end(const std::string& what, std::uint64_t at, std::uint64_t length,
                          std::uint64_t file_size);

}  // namespace tovanel
