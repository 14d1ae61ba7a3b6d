#pragma once
// Baseline JFIF JPEG straight through libjpeg-turbo: the JFIF header, the
// standard's example tables and Huffman codes, the rows read where they lie
// and the file written through a buffer of its own.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <string>

#include "common/result.hpp"
#include "imaging/decoded_image.hpp"
#include "imaging/row_source.hpp"

namespace tovanel {

// How the two colour components are sampled against the luma.
enum class JpegChroma {
  Full,     // 1 x 1, as exported pictures keep it
  Half420,  // 2 x 2: about half the encode's work, for pictures shown on screen
};

struct JfifSettings {
  int quality = 90;  // 1 to 100, the quantisation tables scaled by the IJG rule
  JpegChroma chroma = JpegChroma::Full;
  // The encode stops, as over budget, once the file would pass this size.
  std::size_t budget = std::numeric_limits<std::size_t>::max();
  std::size_t buffer = 8192;  // bytes handed to each write
  // The density fields of the JFIF header, in dots per inch; 0 writes none
  // (square pixels), which readers take as 72 dpi.
  std::uint16_t dots_per_inch = 0;
};

struct JfifWritten {
  std::size_t bytes = 0;     // written to the file
  bool over_budget = false;  // stopped early; the file holds a part only
};

// Writes the rows (8-bit RGB, or RGBA whose alpha is ignored), a strip at a
// time, to `fd` from its current offset; the descriptor stays open. The data
// is all written before a success is reported.
Result<JfifWritten, std::string> write_jfif_jpeg(RowSource& rows, const JfifSettings& settings,
                                                 int fd);

// At `quality` with every component sampled 1 x 1 through an 8 KiB buffer,
// from 8-bit RGB only.
Result<void, std::string> write_jfif_jpeg(const DecodedImage& rgb8, int quality, int fd);
// The same with every setting given (its budget unused).
Result<void, std::string> write_jfif_jpeg(const DecodedImage& rgb8, const JfifSettings& settings,
                                          int fd);

}  // namespace tovanel
