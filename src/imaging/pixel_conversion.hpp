#pragma once
// Changing the sample depth or the channels of decoded pixels, for encoders
// that take fewer layouts than the decoders give.
#include <cstddef>
#include <cstdint>

#include "imaging/decoded_image.hpp"

namespace tovanel {

// The 8-bit layout of 1 to 4 channels: Gray8, GrayAlpha8, Rgb8, Rgba8.
PixelLayout eight_bit_layout(unsigned channels);

// The same channels with 8-bit samples: 16-bit samples scaled by 255/65535 and
// rounded, floating-point ones clamped to 0..1, then scaled to 0..255. 8-bit
// pictures are copied as they are.
DecodedImage narrow_to_8_bits(const DecodedImage& image);

// Row `y` of `image` with its samples narrowed as above into `out`, which
// holds width x channels bytes.
void narrow_row_to_8_bits(const DecodedImage& image, std::uint32_t y, std::uint8_t* out);

// `count` pixels of `image`, from pixel index `first` on, `step` pixels apart
// (negative to go back), into `out` in `target`: the image's own layout
// copied as it is, or an 8-bit layout converted as the functions below do
// (grey spread, alpha dropped or opaque where missing).
void convert_pixel_run(const DecodedImage& image, std::size_t first, std::ptrdiff_t step,
                       std::size_t count, PixelLayout target, std::uint8_t* out);

// 8-bit RGB: samples narrowed as above, grey spread to three channels, alpha
// dropped (the colour under it shows, nothing is blended).
DecodedImage to_rgb8(const DecodedImage& image);

// 8-bit RGBA: as to_rgb8, with the alpha kept, or 255 where there is none.
DecodedImage to_rgba8(const DecodedImage& image);

}  // namespace tovanel
