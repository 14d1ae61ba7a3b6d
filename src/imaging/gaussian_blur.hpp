#pragma once
// A Gaussian blur of a small picture held as float lanes, whose rows come one
// after another: each row is blurred across as it comes, and a row is blurred
// down as soon as every row it reaches has come.
#include <cstdint>
#include <vector>

#include "imaging/row_resampler.hpp"

namespace tovanel {

class GaussianRows {
 public:
  // Standard deviation `sigma` pixels; the kernel reaches 3 sigma each way and
  // is normalised. A sigma of 0 or less leaves the picture as it is.
  GaussianRows(std::uint32_t width, std::uint32_t height, double sigma);

  // The next row, `width` pixels, and what lies beyond its two ends; without
  // them the end pixels repeat.
  void add(const PixelLanes* row, PixelLanes before, PixelLanes after);
  void add(const PixelLanes* row);
  std::uint32_t added() const { return added_; }

  // What lies above the first row and below the last: a line of `width`
  // pixels with what lies beyond its ends, blurred across here. Without them
  // the first and last rows repeat; when given, before the rows near them are
  // blurred down.
  void set_above(const PixelLanes* line, PixelLanes before, PixelLanes after);
  void set_below(const PixelLanes* line, PixelLanes before, PixelLanes after);

  // Whether row `j` can be blurred down now.
  bool ready(std::uint32_t j) const;
  // Row `j` blurred both ways; ready(j) must hold.
  const PixelLanes* row(std::uint32_t j);

 private:
  std::uint32_t width_;
  std::uint32_t height_;
  int radius_;
  std::vector<float> weights_;
  std::vector<PixelLanes> across_;  // every row that came, blurred across
  std::vector<PixelLanes> both_;    // rows blurred down too, where made
  std::vector<bool> made_;
  std::uint32_t added_ = 0;
  std::vector<PixelLanes> above_;  // blurred across; empty when the first row repeats
  std::vector<PixelLanes> below_;

  void blur_across(const PixelLanes* row, PixelLanes before, PixelLanes after,
                   PixelLanes* out) const;
};

}  // namespace tovanel
