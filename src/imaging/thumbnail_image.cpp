/*
 * Resamples a picture to an exact size with integer weights worked out once per side. axis_taps
 * lists the source pixels and weights behind each target column and row; average_8bit sums
 * weighted rows first, then columns of those sums, and divides by the total weight.
 * block_average_rgb8 narrows deeper samples before that and converts to RGB after it. Both
 * thumbnail functions get their target from fit_within_box, the one for files from the full
 * picture's size rather than the decoded one's.
 */
#include "imaging/thumbnail_image.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "imaging/pixel_conversion.hpp"

namespace tovanel {

namespace {

std::uint32_t fitted_side(std::uint32_t side, double factor) {
  // std::round takes halves away from zero.
  const double scaled = std::round(static_cast<double>(side) * factor);
  // Very long pictures need this: 5000 x 3 in a box of 512 has the factor 0.1024, and 3 * 0.1024
  // rounds to 0.
  if (scaled < 1.0) return 1;
  return static_cast<std::uint32_t>(scaled);
}

// The source pixels one target pixel along one side draws from, with their
// weights. Runs are flat: `first[i]` indexes `taps` for target pixel i.
struct AxisTaps {
  struct Tap {
    std::uint32_t index;
    std::uint32_t weight;
  };
  // The extra entry closes the last run, so the taps of pixel i are always first[i] up to, not
  // including, first[i + 1].
  std::vector<std::uint32_t> first;  // size target + 1
  std::vector<Tap> taps;
  std::vector<std::uint32_t> total;  // sum of the weights of each target pixel
};

// Blend weights are whole numbers with 256 standing for one, so the sums stay in integers.
constexpr std::uint32_t kBlendOne = 256;

AxisTaps axis_taps(std::uint32_t source, std::uint32_t target) {
  AxisTaps axis;
  axis.first.reserve(target + 1);
  axis.total.reserve(target);
  for (std::uint32_t i = 0; i < target; ++i) {
    axis.first.push_back(static_cast<std::uint32_t>(axis.taps.size()));
    if (source >= target) {
      // Going from 10 pixels to 4 the bounds are 0, 2, 5, 7, 10, so the blocks hold 2, 3, 2 and 3
      // pixels. Each block starts where the one before ends, and none is empty because source >=
      // target. The product is taken in 64 bits, as it can pass 32.
      const auto begin = static_cast<std::uint32_t>(std::uint64_t{i} * source / target);
      const auto end = static_cast<std::uint32_t>(std::uint64_t{i + 1} * source / target);
      for (std::uint32_t s = begin; s < end; ++s) axis.taps.push_back({s, 1});
      axis.total.push_back(end - begin);
      continue;
    }
    // Growing: the target pixel's centre placed between two source centres.
    double at = (i + 0.5) * static_cast<double>(source) / target - 0.5;
    // Centres at the edges fall outside the source. From 2 pixels to 4 they lie at -0.25, 0.25,
    // 0.75 and 1.25; the outer two are clamped to 0 and 1 and take one pixel whole, the inner two
    // blend 192:64 and 64:192.
    at = std::clamp(at, 0.0, static_cast<double>(source - 1));
    const auto left = static_cast<std::uint32_t>(at);
    const auto right_weight =
        static_cast<std::uint32_t>(std::lround((at - left) * static_cast<double>(kBlendOne)));
    if (right_weight == 0 || left + 1 >= source) {
      axis.taps.push_back({left, kBlendOne});
    } else {
      axis.taps.push_back({left, kBlendOne - right_weight});
      axis.taps.push_back({left + 1, right_weight});
    }
    axis.total.push_back(kBlendOne);
  }
  axis.first.push_back(static_cast<std::uint32_t>(axis.taps.size()));
  return axis;
}

// 8-bit samples of any channel count, averaged channel by channel.
DecodedImage average_8bit(const DecodedImage& image, PixelSize size) {
  const unsigned channels = channel_count(image.layout);
  const AxisTaps across = axis_taps(image.width, size.width);
  const AxisTaps down = axis_taps(image.height, size.height);
  const size_t source_row = size_t{image.width} * channels;
  const auto* source = reinterpret_cast<const std::uint8_t*>(image.pixels.data());

  DecodedImage out;
  out.width = size.width;
  out.height = size.height;
  out.layout = image.layout;
  out.pixels.resize(size_t{size.width} * size.height * channels);
  auto* target = reinterpret_cast<std::uint8_t*>(out.pixels.data());

  // One sum per sample of a source row, so the rows of a block are added up once and shared by the
  // target pixels across.
  std::vector<std::uint64_t> column_sums(source_row);
  for (std::uint32_t y = 0; y < size.height; ++y) {
    std::fill(column_sums.begin(), column_sums.end(), 0);
    for (std::uint32_t t = down.first[y]; t < down.first[y + 1]; ++t) {
      const std::uint8_t* row = source + size_t{down.taps[t].index} * source_row;
      const std::uint64_t weight = down.taps[t].weight;
      for (size_t k = 0; k < source_row; ++k) column_sums[k] += row[k] * weight;
    }
    std::uint8_t* out_row = target + size_t{y} * size.width * channels;
    for (std::uint32_t x = 0; x < size.width; ++x) {
      // The weights of both sides multiply: 6 for a block of 2 x 3 pixels, 65536 where both sides
      // grow. Adding half of it before dividing rounds to nearest, so a sum of 1023 over 6 gives
      // 171.
      const std::uint64_t total = std::uint64_t{down.total[y]} * across.total[x];
      for (unsigned c = 0; c < channels; ++c) {
        std::uint64_t sum = 0;
        for (std::uint32_t t = across.first[x]; t < across.first[x + 1]; ++t) {
          sum += column_sums[size_t{across.taps[t].index} * channels + c] * across.taps[t].weight;
        }
        out_row[size_t{x} * channels + c] = static_cast<std::uint8_t>((sum + total / 2) / total);
      }
    }
  }
  return out;
}

}  // namespace

PixelSize fit_within_box(PixelSize size, std::uint32_t box) {
  if (size.width == 0 || size.height == 0) return {1, 1};
  // The tighter side decides: 4000 x 3000 in 512 has the factor 0.128 and becomes 512 x 384.
  const double factor =
      std::min(static_cast<double>(box) / size.width, static_cast<double>(box) / size.height);
  return {fitted_side(size.width, factor), fitted_side(size.height, factor)};
}

DecodedImage block_average_rgb8(const DecodedImage& image, PixelSize size) {
  if (bytes_per_channel(image.layout) != 1) {
    return block_average_rgb8(narrow_to_8_bits(image), size);
  }
  DecodedImage averaged = average_8bit(image, size);
  if (averaged.layout == PixelLayout::Rgb8) return averaged;
  return to_rgb8(averaged);
}

DecodedImage thumbnail_pixels(const DecodedImage& upright) {
  return block_average_rgb8(upright, fit_within_box({upright.width, upright.height}));
}

Result<DecodedImage, DecodeError> thumbnail_from_file(const std::filesystem::path& source) {
  const auto fit = [](PixelSize upright) { return fit_within_box(upright); };
  auto decoded = TRY(decode_image_file_at_least(source, fit, JpegScales::PowersOfTwo));
  // decoded.image may be a reduced decode whose rounded sides have a slightly different ratio, so
  // the size comes from decoded.full.
  return block_average_rgb8(decoded.image, fit_within_box(decoded.full));
}

}  // namespace tovanel
