#pragma once
// The benchmarks' test photo: a smooth, photo-like 6000 x 4000 picture saved
// as an ordinary camera JPEG, made at bench time.
#include <vips/vips.h>

#include <filesystem>
#include <vector>

#include "imaging/vips_handles.hpp"

namespace tovanel::bench {

inline constexpr int kPhotoWidth = 6000;
inline constexpr int kPhotoHeight = 4000;

inline bool make_photo(const std::filesystem::path& path) {
  std::vector<VipsImagePtr> bands;
  for (int seed = 1; seed <= 3; ++seed) {
    VipsImage* noise = nullptr;
    if (vips_perlin(&noise, kPhotoWidth, kPhotoHeight, "cell_size", 96 * seed, "seed", seed,
                    nullptr) != 0) {
      return false;
    }
    VipsImagePtr owned(noise);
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
