/*
 * Draws the start page and shuffles results in place from an injected generator.
 */
#include "gallery/gallery_random.hpp"

#include <utility>

namespace tovanel {

std::uint32_t draw_gallery_page(GalleryRandom& random) {
  return random.uniform(1, kGalleryLastPage);
}

void shuffle_gallery_results(std::vector<OpenverseImage>& results, GalleryRandom& random) {
  // With 3 results `i` takes 2, then 1; with 0 or 1 the body never runs.
  for (std::size_t i = results.size(); i-- > 1;) {
    const std::size_t j = random.uniform(0, static_cast<std::uint32_t>(i));
    if (j != i) std::swap(results[i], results[j]);
  }
}

}  // namespace tovanel
