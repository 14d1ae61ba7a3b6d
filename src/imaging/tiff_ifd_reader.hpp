#pragma once
// Reads IFD0 and the GPS directory straight from a TIFF file, whose directories
// may lie anywhere in it (often after the pixels), beyond what an EXIF block
// parser accepts.
#include <optional>

#include "imaging/buffered_file.hpp"
#include "imaging/exif_value.hpp"

namespace tovanel {

std::optional<ExifAttributes> read_tiff_file_attributes(BufferedFile& file);

}  // namespace tovanel
