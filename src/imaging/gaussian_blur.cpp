/*
 * Blurs a picture in two one-dimensional passes that share one set of weights. Each added row is
 * blurred across at once and stored; a row is blurred down from those stored rows on request, once
 * ready() holds for it, and then kept. Lines set above or below go through the same horizontal
 * pass, so the vertical one can treat them as further rows.
 */
#include "imaging/gaussian_blur.hpp"

#include <algorithm>
#include <cmath>

namespace tovanel {

namespace {

std::vector<float> gaussian_weights(double sigma, int radius) {
  // A single weight of 1 copies the pixels, and a sigma of 0 never reaches the division below.
  if (radius == 0) return {1.0f};
  std::vector<double> weights;
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    const double w = std::exp(-(i * i) / (2 * sigma * sigma));
    weights.push_back(w);
    sum += w;
  }
  std::vector<float> normalised;
  for (const double w : weights) normalised.push_back(static_cast<float>(w / sum));
  return normalised;
}

}  // namespace

// Members initialise in declaration order, so radius_ must stay declared before weights_. A sigma
// of 1.5 gives a radius of 5 and 11 weights.
GaussianRows::GaussianRows(std::uint32_t width, std::uint32_t height, double sigma)
    : width_(width),
      height_(height),
      radius_(sigma > 0 ? std::max(1, static_cast<int>(std::ceil(3 * sigma))) : 0),
      weights_(gaussian_weights(sigma, radius_)),
      across_(std::size_t{width} * height),
      both_(std::size_t{width} * height),
      made_(height, false) {}

void GaussianRows::blur_across(const PixelLanes* row, PixelLanes before, PixelLanes after,
                               PixelLanes* out) const {
  const auto last = static_cast<std::int64_t>(width_) - 1;
  for (std::int64_t x = 0; x <= last; ++x) {
    PixelLanes sum = {0, 0, 0, 0};
    for (int k = -radius_; k <= radius_; ++k) {
      const std::int64_t at = x + k;
      const PixelLanes& p = at < 0 ? before : at > last ? after : row[at];
      sum += weights_[k + radius_] * p;
    }
    out[x] = sum;
  }
}

void GaussianRows::add(const PixelLanes* row, PixelLanes before, PixelLanes after) {
  // Rows beyond the height are ignored, as across_ has no room for them.
  if (added_ >= height_) return;
  blur_across(row, before, after, across_.data() + std::size_t{added_} * width_);
  ++added_;
}

void GaussianRows::add(const PixelLanes* row) {
  if (width_ == 0) return;
  add(row, row[0], row[width_ - 1]);
}

void GaussianRows::set_above(const PixelLanes* line, PixelLanes before, PixelLanes after) {
  above_.resize(width_);
  blur_across(line, before, after, above_.data());
}

void GaussianRows::set_below(const PixelLanes* line, PixelLanes before, PixelLanes after) {
  below_.resize(width_);
  blur_across(line, before, after, below_.data());
}

bool GaussianRows::ready(std::uint32_t j) const {
  if (j >= height_) return false;
  // With 10 rows and a radius of 3, row 5 needs row 8, so 9 rows added; row 9 is clamped to itself
  // and needs all 10.
  const std::uint32_t reach =
      static_cast<std::uint32_t>(std::min<std::int64_t>(std::int64_t{j} + radius_, height_ - 1));
  return added_ > reach;
}

const PixelLanes* GaussianRows::row(std::uint32_t j) {
  PixelLanes* out = both_.data() + std::size_t{j} * width_;
  // A finished row is not computed again, so lines set after that no longer affect it.
  if (made_[j]) return out;
  const std::int64_t last = std::int64_t{height_} - 1;
  std::fill(out, out + width_, PixelLanes{0, 0, 0, 0});
  for (int k = -radius_; k <= radius_; ++k) {
    const float w = weights_[k + radius_];
    const std::int64_t at = std::int64_t{j} + k;
    // Without an outside line, clamping repeats the nearest edge row.
    const PixelLanes* from =
        at < 0 && !above_.empty() ? above_.data()
        : at > last && !below_.empty()
            ? below_.data()
            : across_.data() + std::size_t(std::clamp<std::int64_t>(at, 0, last)) * width_;
    for (std::uint32_t x = 0; x < width_; ++x) out[x] += w * from[x];
  }
  made_[j] = true;
  return out;
}

}  // namespace tovanel
