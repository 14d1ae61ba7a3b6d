// The Gaussian blur of rows that come one after another.
#include "imaging/gaussian_blur.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tovanel {
namespace {

std::vector<PixelLanes> blurred(const std::vector<PixelLanes>& picture, std::uint32_t width,
                                std::uint32_t height, double sigma) {
  GaussianRows blur(width, height, sigma);
  for (std::uint32_t y = 0; y < height; ++y) blur.add(picture.data() + std::size_t{y} * width);
  std::vector<PixelLanes> out;
  for (std::uint32_t y = 0; y < height; ++y) {
    const PixelLanes* row = blur.row(y);
    out.insert(out.end(), row, row + width);
  }
  return out;
}

TEST(GaussianRows, AnImpulseSpreadsAsTheGaussianAndKeepsItsWeight) {
  constexpr std::uint32_t kSide = 41;
  constexpr double kSigma = 3.0;
  std::vector<PixelLanes> picture(kSide * kSide, PixelLanes{0, 0, 0, 0});
  picture[20 * kSide + 20] = PixelLanes{1000, 0, 0, 1000};
  const auto out = blurred(picture, kSide, kSide, kSigma);
  double total = 0;
  for (const PixelLanes& p : out) total += p[0];
  EXPECT_NEAR(total, 1000, 1e-2);
  // The sampled Gaussian's own sum over its reach of 3 sigma.
  double norm = 0;
  for (int i = -9; i <= 9; ++i) norm += std::exp(-i * i / (2 * kSigma * kSigma));
  for (const auto& [dx, dy] :
       {std::pair{0, 0}, std::pair{3, 0}, std::pair{2, 5}, std::pair{9, 9}}) {
    const double g = std::exp(-(dx * dx + dy * dy) / (2 * kSigma * kSigma)) / (norm * norm);
    EXPECT_NEAR(out[(20 + dy) * kSide + 20 + dx][0], 1000 * g, 1e-3) << dx << "," << dy;
  }
  EXPECT_EQ(out[20 * kSide + 30][0], 0);  // past 3 sigma
}

TEST(GaussianRows, EdgesRepeatSoAFlatPictureStaysFlat) {
  std::vector<PixelLanes> picture(7 * 5, PixelLanes{200, 100, 50, 255});
  for (const PixelLanes& p : blurred(picture, 7, 5, 4.0)) {
    EXPECT_NEAR(p[0], 200, 1e-3);
    EXPECT_NEAR(p[3], 255, 1e-3);
  }
}

TEST(GaussianRows, ARowIsReadyOnceEveryRowItReachesHasCome) {
  // Sigma 2 reaches 6 rows each way.
  GaussianRows blur(3, 20, 2.0);
  const std::vector<PixelLanes> row(3, PixelLanes{1, 1, 1, 1});
  for (int i = 0; i < 6; ++i) blur.add(row.data());
  EXPECT_FALSE(blur.ready(0));
  blur.add(row.data());  // rows 0 to 6
  EXPECT_TRUE(blur.ready(0));
  EXPECT_FALSE(blur.ready(1));
  while (blur.added() < 19) blur.add(row.data());
  EXPECT_TRUE(blur.ready(12));
  EXPECT_FALSE(blur.ready(13));
  blur.add(row.data());  // the last row: every row is ready
  EXPECT_TRUE(blur.ready(19));
  EXPECT_FALSE(blur.ready(20));

  // No blur at all: each row is ready as it comes, unchanged.
  GaussianRows none(3, 2, 0);
  none.add(row.data());
  EXPECT_TRUE(none.ready(0));
  EXPECT_EQ(none.row(0)[1][0], 1);
}

}  // namespace
}  // namespace tovanel
