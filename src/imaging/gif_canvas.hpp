#pragma once
// What a GIF decoder will allocate, read from the file's blocks before any
// pixel is decoded. The decoder draws every frame onto one canvas, which it
// grows past the logical screen to hold each frame's rectangle: a few bytes
// that claim a frame far off the screen make it allocate a huge canvas.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tovanel {

struct GifCanvas {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t frames = 0;
  friend bool operator==(const GifCanvas&, const GifCanvas&) = default;
};

// The logical screen grown to hold every frame's rectangle. The walk ends at
// the trailer, at the end of the bytes or at a block no decoder knows (where
// decoding ends too). None when the bytes hold no GIF header ("GIF" and any
// version) and screen.
std::optional<GifCanvas> gif_canvas(std::span<const std::byte> file);

}  // namespace tovanel
