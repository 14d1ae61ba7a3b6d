#pragma once
// A PNG file's chunk table, walked from the chunks' 8-byte heads before libpng
// reads the file: libpng allocates and reads a chunk by the length its head
// declares, so a few bytes that declare 2 GiB of text cost that much twice
// (the header probe, then the decode).
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "imaging/file_window.hpp"

namespace tovanel {

struct PngChunkTable {
  // From the header chunk; 0 x 0 when the file has none the walk could read.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned bits_per_pixel = 0;         // bit depth times channels; 0 for an unknown colour type
  std::uint64_t image_data_bytes = 0;  // the IDAT chunks' data together
};

// Walks the chunks after the signature up to IEND. Fails, naming the chunk,
// when a chunk's declared length runs past the end of the file; a file that
// ends between chunks or inside a chunk's head ends the walk (libpng reports
// what is missing).
Result<PngChunkTable, std::string> read_png_chunk_table(const FileWindow& file);

// The cause when the image data cannot hold the pixels the header declares
// at deflate's densest.
std::optional<std::string> png_data_shortfall(const PngChunkTable& table);

}  // namespace tovanel
