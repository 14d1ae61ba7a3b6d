#pragma once
// Resampling decoded pixels to a new size with the Lanczos3 or the
// Catmull-Rom filter, in the layout they have.
#include <cstdint>
#include <expected>
#include <string>

#include "common/result.hpp"
#include "imaging/decoded_image.hpp"

namespace tovanel {

// `image` resampled to exactly `width` x `height` (both at least 1): Lanczos
// kernel with a = 3, widened by the reduction factor when shrinking, the
// vertical pass first into 32-bit float samples, then the horizontal pass;
// integer samples rounded and clamped to their range. The same size copies the
// picture unchanged. A result or an intermediate picture that would take more
// than kMaxDecodedImageBytes is refused before anything is allocated.
Result<DecodedImage, std::string> resize_lanczos3(const DecodedImage& image, std::uint32_t width,
                                                  std::uint32_t height);

// The same with the Catmull-Rom cubic (B = 0, C = 1/2, reaching two pixels),
// widened alike when shrinking.
Result<DecodedImage, std::string> resize_catmull_rom(const DecodedImage& image, std::uint32_t width,
                                                     std::uint32_t height);

}  // namespace tovanel
