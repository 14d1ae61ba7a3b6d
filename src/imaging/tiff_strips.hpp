#pragma once
// What a TIFF file's first directory (the picture that is decoded) declares
// of its strips or tiles, checked against the bytes the file holds for them
// before the decoder allocates the picture. libtiff fills in what a JPEG strip
// lacks, so a few bytes that declare 60 megapixels would decode as a grey
// picture of that size.
#include <cstdint>
#include <optional>
#include <string>

#include "imaging/file_window.hpp"

namespace tovanel {

struct TiffPicture {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

// The cause when the strips' or tiles' bytes cannot hold their pixels at the
// densest coding of the directory's compression (for a compression without a
// bound of its own, the densest of any). A file whose pieces cannot be told
// apart (a directory that cannot be read, missing or mis-counted strips, byte
// counts of 0) is judged by the whole file against the picture it declares,
// and so is `decoded`, the picture as the decoder's header reports it.
std::optional<std::string> tiff_data_shortfall(const FileWindow& file, TiffPicture decoded);

}  // namespace tovanel
