#pragma once
// What a TIFF file's first directory (the picture that is decoded) declares
// of its strips or tiles, checked against the bytes the file holds for them
// before the decoder allocates the picture. libtiff fills in what a JPEG strip
// lacks, so a few bytes that declare 60 megapixels would decode as a grey
// picture of that size.
#include <optional>
#include <string>

#include "imaging/file_window.hpp"

namespace tovanel {

// The cause when the strips' or tiles' bytes cannot hold their pixels at the
// densest coding of the directory's compression. None when they can, when
// the directory cannot be read (the decoder reports that itself) and for
// compressions without a bound known here (LZMA, Zstandard, JPEG 2000, ...).
std::optional<std::string> tiff_data_shortfall(const FileWindow& file);

}  // namespace tovanel
