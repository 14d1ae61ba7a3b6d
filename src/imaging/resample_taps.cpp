/*
 * Works out, for one axis of a resize, which source pixels feed each output pixel and with what
 * weight. axis_taps picks a kernel, places each output pixel's centre on the source axis and
 * samples the kernel around it. The weights of all output pixels lie end to end in one array, and
 * first, count and start tell where each pixel's share begins and how long it is. Source positions
 * count from pixel edges, so pixel i has its centre at i + 0.5.
 */
#include "imaging/resample_taps.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovanel {

namespace {

double sinc(double x) {
  // The formula would be 0 / 0 here; the limit is 1.
  if (x == 0.0) return 1.0;
  const double a = x * std::numbers::pi;
  return std::sin(a) / a;
}

double lanczos3(double x) {
  return std::abs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}

double catmull_rom(double x) {
  x = std::abs(x);
  // Both pieces give 0 at 1, so the curve has no jump there. It dips below zero further out: at
  // 1.5 the weight is -0.0625.
  if (x < 1.0) return (1.5 * x - 2.5) * x * x + 1.0;
  if (x < 2.0) return ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
  return 0.0;
}

double triangle(double x) {
  x = std::abs(x);
  return x < 1.0 ? 1.0 - x : 0.0;
}

struct Kernel {
  double (*weight)(double);
  double support;
};

Kernel kernel_of(ResampleFilter filter) {
  switch (filter) {
    case ResampleFilter::CatmullRom:
      return {catmull_rom, 2.0};
    case ResampleFilter::Triangle:
      return {triangle, 1.0};
    case ResampleFilter::Lanczos3:
      break;
  }
  return {lanczos3, 3.0};
}

}  // namespace

AxisMap whole_axis(std::uint32_t from, std::uint32_t to) {
  return {from, to, static_cast<double>(from) / to, 0.0};
}

AxisTaps axis_taps(const AxisMap& map, ResampleFilter filter, SourceEdge edge) {
  const Kernel kernel = kernel_of(filter);
  // Shrinking widens the kernel so that every source pixel counts; enlarging keeps its natural
  // width. At step 4, Lanczos3 reaches 3 * 4 = 12 source pixels each way.
  const double scale = std::max(map.step, 1.0);
  const double reach = kernel.support * scale;
  const std::int64_t from = map.from;
  AxisTaps taps;
  taps.first.resize(map.to);
  taps.count.resize(map.to);
  taps.start.resize(map.to);
  std::vector<double> weights;
  for (std::uint32_t out = 0; out < map.to; ++out) {
    const double centre = map.offset + (out + 0.5) * map.step;
    const auto left = static_cast<std::int64_t>(std::floor(centre - reach));
    const auto right = static_cast<std::int64_t>(std::ceil(centre + reach));
    const std::int64_t first = std::clamp<std::int64_t>(left, 0, from - 1);
    // At least one tap is kept even when the reach lies outside the source. Both clamps need a
    // source of at least one pixel.
    const std::int64_t end = std::clamp<std::int64_t>(right, first + 1, from);
    weights.assign(static_cast<std::size_t>(end - first), 0.0);
    double sum = 0;
    const std::int64_t reach_begin = edge == SourceEdge::Repeat ? left : first;
    const std::int64_t reach_end = edge == SourceEdge::Repeat ? right : end;
    for (std::int64_t i = reach_begin; i < reach_end; ++i) {
      const double w = kernel.weight((static_cast<double>(i) + 0.5 - centre) / scale);
      // Under Repeat, positions beyond the source add their weight to the edge pixel. With step 4
      // and Lanczos3, output 0 has its centre at 2 and reaches from -10 to 14, so the ten
      // positions below 0 all land on pixel 0.
      weights[static_cast<std::size_t>(std::clamp(i, first, end - 1) - first)] += w;
      sum += w;
    }
    taps.first[out] = static_cast<std::uint32_t>(first);
    taps.count[out] = static_cast<std::uint32_t>(end - first);
    taps.start[out] = static_cast<std::uint32_t>(taps.weights.size());
    for (const double w : weights)
      taps.weights.push_back(static_cast<float>(sum != 0 ? w / sum : w));
    taps.widest = std::max(taps.widest, taps.count[out]);
  }
  return taps;
}

}  // namespace tovanel
