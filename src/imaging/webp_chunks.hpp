#pragma once
// What a WebP file's bitstreams declare against the bytes they hold, read
// from its RIFF chunks before the decoder allocates the picture: a lossy key
// frame of a few bytes may declare 16383 x 16383 pixels, and the decoder
// allocates them before it finds the data missing.
#include <optional>
#include <string>

#include "imaging/file_window.hpp"

namespace tovanel {

// The cause when a lossy bitstream (a still picture's or an animation
// frame's) declares more pixels than its bytes can code, or uncompressed
// alpha is shorter than its picture. Lossless bitstreams code a flat
// picture in no bits at all, so only the memory limit holds them. None too
// when the chunks cannot be walked: the decoder fails on those itself.
std::optional<std::string> webp_data_shortfall(const FileWindow& file);

}  // namespace tovanel
