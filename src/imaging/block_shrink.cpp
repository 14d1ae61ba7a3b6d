/*
 * Averages square blocks of 8-bit samples, channel by channel, into a smaller image of the same
 * layout. The checks come first, then the output is sized once, and bands of output rows are
 * filled in parallel. Each band reads the shared source and writes just its own output rows, so
 * the bands need no locking.
 */
#include "imaging/block_shrink.hpp"

#include <vector>

#include "common/parallel_rows.hpp"

namespace tovanel {

Result<DecodedImage, std::string> shrink_by_blocks(const DecodedImage& image, std::uint32_t block) {
  if (bytes_per_channel(image.layout) != 1) {
    return std::unexpected(std::string("only 8-bit pixels are shrunk by blocks"));
  }
  // The zero test must come first, since the divisions after it would trap. A 7 x 3 image with a
  // block of 4 fails here because 3 / 4 is 0.
  if (block == 0 || image.width / block == 0 || image.height / block == 0) {
    return std::unexpected(std::string("no whole block to shrink"));
  }
  const std::size_t channels = channel_count(image.layout);
  DecodedImage out;
  out.width = image.width / block;
  out.height = image.height / block;
  out.layout = image.layout;
  const std::size_t out_samples = std::size_t{out.width} * channels;
  const std::size_t in_row = std::size_t{image.width} * channels;
  out.pixels.resize(out_samples * out.height);
  const std::uint64_t count = std::uint64_t{block} * block;
  const auto* source = reinterpret_cast<const std::uint8_t*>(image.pixels.data());
  auto* target = reinterpret_cast<std::uint8_t*>(out.pixels.data());
  parallel_rows(out.height, [&](std::size_t begin, std::size_t end) {
    // One accumulator for each output sample, local to the band and cleared for every output row.
    std::vector<std::uint64_t> sums(out_samples);
    for (std::size_t y = begin; y < end; ++y) {
      std::fill(sums.begin(), sums.end(), 0);
      for (std::size_t row = y * block; row < (y + 1) * block; ++row) {
        // Recomputed for each source row, which steps over the right-hand pixels that fill no
        // block.
        const std::uint8_t* p = source + row * in_row;
        for (std::size_t x = 0; x < out.width; ++x) {
          std::uint64_t* sum = sums.data() + x * channels;
          for (std::size_t i = 0; i < block; ++i, p += channels) {
            for (std::size_t c = 0; c < channels; ++c) sum[c] += p[c];
          }
        }
      }
      std::uint8_t* q = target + y * out_samples;
      for (std::size_t i = 0; i < out_samples; ++i) {
        // Adding half the divisor rounds to nearest: a 2 x 2 block summing to 10 gives (10 + 2) /
        // 4 = 3, where plain division gives 2.
        q[i] = static_cast<std::uint8_t>((sums[i] + count / 2) / count);
      }
    }
  });
  return out;
}

}  // namespace tovanel
