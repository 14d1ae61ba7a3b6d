#include "imaging/lanczos_resize.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

namespace tovanel {

namespace {

constexpr double kSupport = 3.0;

double sinc(double x) {
  if (x == 0.0) return 1.0;
  const double a = x * std::numbers::pi;
  return std::sin(a) / a;
}

double lanczos3(double x) {
  return std::abs(x) < kSupport ? sinc(x) * sinc(x / kSupport) : 0.0;
}

// The source samples one output position is made of: a run starting at
// `first`, with its normalised weights.
struct Taps {
  std::size_t first = 0;
  std::vector<float> weights;
};

std::vector<Taps> taps_for(std::uint32_t from, std::uint32_t to) {
  const double ratio = static_cast<double>(from) / to;
  const double scale = std::max(ratio, 1.0);
  const double reach = kSupport * scale;
  std::vector<Taps> all(to);
  for (std::uint32_t out = 0; out < to; ++out) {
    const double centre = (out + 0.5) * ratio;
    const auto left = static_cast<std::int64_t>(std::floor(centre - reach));
    const auto right = static_cast<std::int64_t>(std::ceil(centre + reach));
    const std::int64_t first = std::clamp<std::int64_t>(left, 0, from - 1);
    const std::int64_t end = std::clamp<std::int64_t>(right, first + 1, from);
    Taps& taps = all[out];
    taps.first = static_cast<std::size_t>(first);
    double sum = 0;
    std::vector<double> weights;
    for (std::int64_t i = first; i < end; ++i) {
      const double w = lanczos3((static_cast<double>(i) + 0.5 - centre) / scale);
      weights.push_back(w);
      sum += w;
    }
    for (const double w : weights)
      taps.weights.push_back(static_cast<float>(sum != 0 ? w / sum : w));
  }
  return all;
}

float load(const std::byte* sample, unsigned bytes) {
  if (bytes == 1) return static_cast<float>(std::to_integer<std::uint8_t>(*sample));
  if (bytes == 2) {
    std::uint16_t value = 0;
    std::memcpy(&value, sample, 2);
    return value;
  }
  float value = 0;
  std::memcpy(&value, sample, 4);
  return value;
}

void store(float value, std::byte* sample, unsigned bytes) {
  if (bytes == 4) {
    std::memcpy(sample, &value, 4);
    return;
  }
  const float top = bytes == 1 ? 255.0f : 65535.0f;
  const float clamped = std::clamp(std::round(value), 0.0f, top);
  // NaN passes the clamp; it becomes 0.
  const auto integer = clamped >= 0.0f ? static_cast<std::uint16_t>(clamped) : std::uint16_t{0};
  if (bytes == 1) {
    *sample = static_cast<std::byte>(integer);
  } else {
    std::memcpy(sample, &integer, 2);
  }
}

// Bytes of a picture of `width` x `height` with `bytes_per_pixel`; none past
// the decoded-image limit.
std::optional<std::uint64_t> bytes_within_limit(std::uint64_t width, std::uint64_t height,
                                                std::uint64_t bytes_per_pixel) {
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

}  // namespace

std::expected<DecodedImage, std::string> resize_lanczos3(const DecodedImage& image,
                                                         std::uint32_t width,
                                                         std::uint32_t height) {
  if (width == 0 || height == 0 || image.width == 0 || image.height == 0) {
    return std::unexpected("cannot resize to or from an empty image");
  }
  const unsigned channels = channel_count(image.layout);
  const unsigned sample_bytes = bytes_per_channel(image.layout);
  const auto result_bytes = bytes_within_limit(width, height, channels * sample_bytes);
  const auto between_bytes = bytes_within_limit(image.width, height, channels * sizeof(float));
  if (!result_bytes || !between_bytes) return std::unexpected(too_large(width, height));

  if (width == image.width && height == image.height) {
    DecodedImage copy;
    copy.width = width;
    copy.height = height;
    copy.layout = image.layout;
    copy.pixels = image.pixels;
    return copy;
  }

  // Vertical pass: one row of float samples per output row.
  const std::size_t row_samples = std::size_t{image.width} * channels;
  std::vector<float> between(row_samples * height, 0.0f);
  const auto rows = taps_for(image.height, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    float* out = between.data() + row_samples * y;
    const Taps& taps = rows[y];
    for (std::size_t k = 0; k < taps.weights.size(); ++k) {
      const std::byte* row = image.pixels.data() + (taps.first + k) * row_samples * sample_bytes;
      const float w = taps.weights[k];
      for (std::size_t i = 0; i < row_samples; ++i)
        out[i] += w * load(row + i * sample_bytes, sample_bytes);
    }
  }

  // Horizontal pass into the picture's own layout.
  DecodedImage out;
  out.width = width;
  out.height = height;
  out.layout = image.layout;
  out.pixels.resize(static_cast<std::size_t>(*result_bytes));
  const auto columns = taps_for(image.width, width);
  std::vector<float> pixel(channels);
  for (std::uint32_t y = 0; y < height; ++y) {
    const float* row = between.data() + row_samples * y;
    std::byte* target = out.pixels.data() + std::size_t{width} * channels * sample_bytes * y;
    for (std::uint32_t x = 0; x < width; ++x) {
      const Taps& taps = columns[x];
      std::fill(pixel.begin(), pixel.end(), 0.0f);
      for (std::size_t k = 0; k < taps.weights.size(); ++k) {
        const float* from = row + (taps.first + k) * channels;
        for (unsigned c = 0; c < channels; ++c) pixel[c] += taps.weights[k] * from[c];
      }
      for (unsigned c = 0; c < channels; ++c) {
        store(pixel[c], target + (std::size_t{x} * channels + c) * sample_bytes, sample_bytes);
      }
    }
  }
  return out;
}

}  // namespace tovanel
