/*
 * Resizes a picture with separable weights: each output row is first blended from source rows at
 * the full source width, then squeezed or stretched sideways into the result. The two public
 * functions differ just in the filter they pass to resize_with, which checks sizes and memory,
 * allocates the result and picks a template by sample width and channel count. The tap tables for
 * both axes are computed once and shared read-only by the threads, which write separate output
 * rows.
 */
#include "imaging/lanczos_resize.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "common/parallel_rows.hpp"
#include "imaging/resample_taps.hpp"

namespace tovanel {

namespace {

// Pixels are held as raw bytes, so the sample is copied out rather than read through a cast
// pointer, which would break the aliasing rules and could be misaligned. Two-byte samples are
// taken in the machine's own byte order.
template <class Sample>
float load(const std::byte* sample) {
  Sample value;
  std::memcpy(&value, sample, sizeof value);
  return static_cast<float>(value);
}

template <class Sample>
void store(float value, std::byte* sample) {
  // Float samples keep whatever the filter gives, including values below 0 or above 1.
  if constexpr (std::is_same_v<Sample, float>) {
    std::memcpy(sample, &value, sizeof value);
  } else {
    constexpr float kTop = std::numeric_limits<Sample>::max();
    // Both filters have negative weights, so a sum can overshoot near an edge. For 8-bit samples
    // 300.4 becomes 255, -2.3 becomes 0 and 127.5 rounds away from zero to 128. Clamping has to
    // come before the cast, because converting an out-of-range float to an integer is undefined.
    const float clamped = std::clamp(std::round(value), 0.0f, kTop);
    // NaN passes the clamp; it becomes 0.
    const Sample integer = clamped >= 0.0f ? static_cast<Sample>(clamped) : Sample{0};
    std::memcpy(sample, &integer, sizeof integer);
  }
}

// Vertical taps of output row `y`, over the full source width.
template <class Sample>
void blend_rows(const DecodedImage& image, const AxisTaps& taps, std::size_t y,
                std::size_t row_samples, float* out) {
  // The caller reuses this buffer for each row of its range and the loop below adds to it, so the
  // last row's sums must be wiped first.
  std::fill(out, out + row_samples, 0.0f);
  const float* weights = taps.weights_of(y);
  for (std::size_t k = 0; k < taps.count[y]; ++k) {
    // Source rows are taken as tightly packed, with no padding between them. The tap table has to
    // keep first + count within the image height, as the rows are read without a bounds check.
    const std::byte* row = image.pixels.data() + (taps.first[y] + k) * row_samples * sizeof(Sample);
    const float w = weights[k];
    for (std::size_t i = 0; i < row_samples; ++i)
      out[i] += w * load<Sample>(row + i * sizeof(Sample));
  }
}

// Horizontal taps of one row of floats, into the picture's own layout.
template <class Sample, unsigned Channels>
void blend_columns(const float* row, const AxisTaps& columns, std::byte* target) {
  for (std::size_t x = 0; x < columns.first.size(); ++x) {
    const float* weights = columns.weights_of(x);
    float pixel[Channels] = {};
    for (std::size_t k = 0; k < columns.count[x]; ++k) {
      // Taps count pixels while the row holds interleaved samples: with 3 channels, source pixel 5
      // starts at float 15.
      const float* from = row + (columns.first[x] + k) * Channels;
      for (unsigned c = 0; c < Channels; ++c) pixel[c] += weights[k] * from[c];
    }
    for (unsigned c = 0; c < Channels; ++c) {
      // The target offset is in bytes: for 3 channels of 16 bits, channel 1 of pixel 2 lands at (2
      // * 3 + 1) * 2 = 14.
      store<Sample>(pixel[c], target + (x * Channels + c) * sizeof(Sample));
    }
  }
}

// Both passes one output row at a time, so the intermediate is one row per
// thread rather than a whole picture of floats.
template <class Sample, unsigned Channels>
void resize_into(const DecodedImage& image, ResampleFilter kernel, DecodedImage& out) {
  // Widened before multiplying, so a wide picture cannot overflow 32-bit arithmetic.
  const std::size_t row_samples = std::size_t{image.width} * Channels;
  const std::size_t out_row = std::size_t{out.width} * Channels * sizeof(Sample);
  const AxisTaps rows = axis_taps(whole_axis(image.height, out.height), kernel);
  const AxisTaps columns = axis_taps(whole_axis(image.width, out.width), kernel);
  // The lambda borrows the tables and both pictures by reference, so the work must be done before
  // parallel_rows returns. Each range allocates its own row of floats, and no lock is needed since
  // ranges do not share output rows.
  parallel_rows(out.height, [&](std::size_t begin, std::size_t end) {
    std::vector<float> between(row_samples);
    for (std::size_t y = begin; y < end; ++y) {
      blend_rows<Sample>(image, rows, y, row_samples, between.data());
      blend_columns<Sample, Channels>(between.data(), columns, out.pixels.data() + out_row * y);
    }
  });
}

// Turns the channel count into a template argument, which gives the innermost loops a fixed
// length. A count other than 1, 2 or 3 is handled as 4.
template <class Sample>
void resize_into(const DecodedImage& image, unsigned channels, ResampleFilter kernel,
                 DecodedImage& out) {
  switch (channels) {
    case 1:
      return resize_into<Sample, 1>(image, kernel, out);
    case 2:
      return resize_into<Sample, 2>(image, kernel, out);
    case 3:
      return resize_into<Sample, 3>(image, kernel, out);
    default:
      return resize_into<Sample, 4>(image, kernel, out);
  }
}

// Bytes of a picture of `width` x `height` with `bytes_per_pixel`; none past
// the decoded-image limit.
std::optional<std::uint64_t> bytes_within_limit(std::uint64_t width, std::uint64_t height,
                                                std::uint64_t bytes_per_pixel) {
  // Dividing the limit instead of multiplying the sides avoids a wrapped product. With a limit of
  // 100 and a width of 30, 100 / 30 is 3: height 3 passes at 90 and height 4 is refused. The
  // second check does the same for the bytes.
  if (width != 0 && height > kMaxDecodedImageBytes / width) return std::nullopt;
  const std::uint64_t pixels = width * height;
  if (bytes_per_pixel != 0 && pixels > kMaxDecodedImageBytes / bytes_per_pixel) {
    return std::nullopt;
  }
  return pixels * bytes_per_pixel;
}

std::string too_large(std::uint32_t width, std::uint32_t height) {
  return "the resized image of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels needs more memory than the limit of " + std::to_string(kMaxDecodedImageBytes) +
         " bytes";
}

Result<DecodedImage, std::string> resize_with(const DecodedImage& image, std::uint32_t width,
                                              std::uint32_t height, ResampleFilter kernel) {
  if (width == 0 || height == 0 || image.width == 0 || image.height == 0) {
    return std::unexpected("cannot resize to or from an empty image");
  }
  const unsigned channels = channel_count(image.layout);
  const unsigned sample_bytes = bytes_per_channel(image.layout);
  const auto result_bytes = bytes_within_limit(width, height, channels * sample_bytes);
  // The same bound as when the passes kept a whole intermediate picture.
  const auto between_bytes = bytes_within_limit(image.width, height, channels * sizeof(float));
  // Both bounds are tested before the same-size shortcut, so even an 8-bit picture that would just
  // be copied is weighed as floats, at four times its bytes.
  if (!result_bytes || !between_bytes) return std::unexpected(too_large(width, height));

  if (width == image.width && height == image.height) {
    DecodedImage copy;
    copy.width = width;
    copy.height = height;
    copy.layout = image.layout;
    copy.pixels = image.pixels;
    return copy;
  }

  DecodedImage out;
  out.width = width;
  out.height = height;
  out.layout = image.layout;
  // Sized in full before the threads start, because they write through raw pointers into it.
  out.pixels.resize(static_cast<std::size_t>(*result_bytes));
  if (sample_bytes == 1) {
    resize_into<std::uint8_t>(image, channels, kernel, out);
  } else if (sample_bytes == 2) {
    resize_into<std::uint16_t>(image, channels, kernel, out);
  } else {
    resize_into<float>(image, channels, kernel, out);
  }
  return out;
}

}  // namespace

Result<DecodedImage, std::string> resize_lanczos3(const DecodedImage& image, std::uint32_t width,
                                                  std::uint32_t height) {
  return resize_with(image, width, height, ResampleFilter::Lanczos3);
}

Result<DecodedImage, std::string> resize_catmull_rom(const DecodedImage& image, std::uint32_t width,
                                                     std::uint32_t height) {
  return resize_with(image, width, height, ResampleFilter::CatmullRom);
}

}  // namespace tovanel
