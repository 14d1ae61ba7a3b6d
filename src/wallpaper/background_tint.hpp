#pragma once
// The pixel work of a wallpaper render on 8-bit RGBA buffers: the darkening
// tint of the blurred background and laying one picture over another.
#include <cstdint>

#include "imaging/decoded_image.hpp"

namespace tovanel {

// Lays (8, 10, 14) at opacity 96/255 over every pixel, in single precision,
// each result truncated. An opaque pixel becomes C * 159/255 + T * 96/255.
void apply_background_tint(DecodedImage& rgba);

// "Over" with non-premultiplied alpha: opaque pixels replace, transparent ones
// leave the background. `top` is RGBA or RGB (opaque) and may reach past the
// background's edges.
void composite_over(DecodedImage& background, const DecodedImage& top, std::int64_t left,
                    std::int64_t top_row);

}  // namespace tovanel
