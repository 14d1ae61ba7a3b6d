#pragma once
// The width and height of a picture in pixels, shared by the decoders, the
// thumbnails, the wallpaper renders and the export.
#include <cstdint>

namespace tovanel {

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

}  // namespace tovanel
