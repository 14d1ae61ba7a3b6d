#pragma once
// The benchmarks' test photo: a photo-like 6000 x 4000 picture (smooth, or
// with sensor-like grain) saved as an ordinary camera JPEG, made at bench time.
#include <vips/vips.h>

#include <filesystem>
#include <vector>

#include "imaging/vips_handles.hpp"

namespace tovanel::bench {

inline constexpr int kPhotoWidth = 6000;
inline constexpr int kPhotoHeight = 4000;

// Grain a camera leaves in an ordinary photo, as the standard deviation of
// the noise in each band.
inline constexpr double kCameraGrain = 6.0;

// `grain` adds sensor-like noise of that standard deviation to each band;
// `seed` varies the picture.
inline bool make_photo(const std::filesystem::path& path, double grain = 0, int seed = 0,
                       int width = kPhotoWidth, int height = kPhotoHeight) {
  std::vector<VipsImagePtr> bands;
  for (int band = 1; band <= 3; ++band) {
    VipsImage* noise = nullptr;
    if (vips_perlin(&noise, width, height, "cell_size", 96 * band, "seed", band + 3 * seed,
                    nullptr) != 0) {
      return false;
    }
    VipsImagePtr owned(noise);
    if (grain > 0) {
      VipsImage* speckle = nullptr;
      if (vips_gaussnoise(&speckle, width, height, "mean", 0.0, "sigma", grain / 110.0, "seed",
                          band + 3 * seed, nullptr) != 0) {
        return false;
      }
      VipsImagePtr owned_speckle(speckle);
      VipsImage* sum = nullptr;
      if (vips_add(owned.get(), owned_speckle.get(), &sum, nullptr) != 0) return false;
      owned.reset(sum);
    }
    VipsImage* scaled = nullptr;
    if (vips_linear1(owned.get(), &scaled, 110.0, 128.0, "uchar", TRUE, nullptr) != 0) {
      return false;
    }
    bands.emplace_back(scaled);
  }
  VipsImage* parts[] = {bands[0].get(), bands[1].get(), bands[2].get()};
  VipsImage* rgb = nullptr;
  if (vips_bandjoin(parts, &rgb, 3, nullptr) != 0) return false;
  VipsImagePtr owned(rgb);
  owned->Type = VIPS_INTERPRETATION_sRGB;
  return vips_jpegsave(owned.get(), path.c_str(), "Q", 90, nullptr) == 0;
}

}  // namespace tovanel::bench
