#pragma once
// The filters pictures are resampled with, and for each output sample along
// one axis the run of source samples it is made of, with their weights.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tovanel {

enum class ResampleFilter {
  Lanczos3,    // sinc windowed by sinc, reaching three pixels
  CatmullRom,  // the cubic with B = 0, C = 1/2, reaching two pixels
  Triangle,    // linear, reaching one pixel
};

// How output samples along one axis lie on the source: output sample o (0 to
// `to` - 1) is centred on source position offset + (o + 0.5) * step, where
// source sample i covers [i, i + 1).
struct AxisMap {
  std::uint32_t from = 1;  // source samples
  std::uint32_t to = 1;    // output samples
  double step = 1;         // source samples per output sample
  double offset = 0;       // where output sample 0 begins on the source
};

// The whole source spread over the whole output.
AxisMap whole_axis(std::uint32_t from, std::uint32_t to);

// What the kernel takes where it reaches past the source's ends.
enum class SourceEdge {
  Cut,     // nothing: the samples inside are weighted up to make up for it
  Repeat,  // the end sample again, as often as the kernel reaches past it
};

// Output sample o takes the source samples first[o] .. first[o] + count[o] - 1
// with the weights weights[start[o]] onwards, normalised to sum to 1. The
// kernel is widened by the step when shrinking.
struct AxisTaps {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> count;
  std::vector<std::uint32_t> start;
  std::vector<float> weights;
  std::uint32_t widest = 0;  // the longest run

  std::uint32_t end(std::size_t o) const { return first[o] + count[o]; }
  const float* weights_of(std::size_t o) const { return weights.data() + start[o]; }
};

AxisTaps axis_taps(const AxisMap& map, ResampleFilter filter, SourceEdge edge = SourceEdge::Cut);

}  // namespace tovanel
