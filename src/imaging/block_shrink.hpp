#pragma once
// Shrinking 8-bit pixels by a whole factor: each block of `block` x `block`
// source pixels becomes its mean.
#include <cstdint>
#include <expected>
#include <string>

#include "common/result.hpp"
#include "imaging/decoded_image.hpp"

namespace tovanel {

// `image` (any 8-bit layout) at floor(width / block) x floor(height / block),
// each sample the rounded mean of its block; the right and bottom pixels that
// fill no whole block are left out. Rows are shared among the cores. Fails for
// a block of 0, for other sample depths and when not one whole block fits.
Result<DecodedImage, std::string> shrink_by_blocks(const DecodedImage& image, std::uint32_t block);

}  // namespace tovanel
