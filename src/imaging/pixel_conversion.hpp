#pragma once
// Changing the sample depth or the channels of decoded pixels, for encoders
// that take fewer layouts than the decoders give.
#include "imaging/decoded_image.hpp"

namespace tovanel {

// The same channels with 8-bit samples: 16-bit samples scaled by 255/65535 and
// rounded, floating-point ones clamped to 0..1, then scaled to 0..255. 8-bit
// pictures are copied as they are.
DecodedImage narrow_to_8_bits(const DecodedImage& image);

// 8-bit RGB: samples narrowed as above, grey spread to three channels, alpha
// dropped (the colour under it shows, nothing is blended).
DecodedImage to_rgb8(const DecodedImage& image);

// 8-bit RGBA: as to_rgb8, with the alpha kept, or 255 where there is none.
DecodedImage to_rgba8(const DecodedImage& image);

}  // namespace tovanel
