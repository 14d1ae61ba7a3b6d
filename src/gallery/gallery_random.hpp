#pragma once
// The gallery's chance: which result page a category starts from and the
// order its results are tried in. Injected so tests can script the draws.
#include <cstdint>
#include <random>
#include <vector>

#include "gallery/openverse_search.hpp"

namespace tovanel {

class GalleryRandom {
 public:
  virtual ~GalleryRandom() = default;
  // A whole number from `low` to `high`, both included, every one as likely.
  virtual std::uint32_t uniform(std::uint32_t low, std::uint32_t high) = 0;
};

// Seeded by the operating system.
class SystemGalleryRandom final : public GalleryRandom {
 public:
  SystemGalleryRandom() : engine_(std::random_device{}()) {}
  std::uint32_t uniform(std::uint32_t low, std::uint32_t high) override {
    return std::uniform_int_distribution<std::uint32_t>(low, high)(engine_);
  }

 private:
  std::mt19937 engine_;
};

inline constexpr std::uint32_t kGalleryLastPage = 10;

// A page from 1 to 10.
std::uint32_t draw_gallery_page(GalleryRandom& random);

// Fisher–Yates: each position from the last down to 1 swaps with one drawn
// from 0 to itself.
void shuffle_gallery_results(std::vector<OpenverseImage>& results, GalleryRandom& random);

}  // namespace tovanel
