#pragma once
// What a GIF decoder will allocate, read from the file's blocks before any
// pixel is decoded. The decoder draws every frame onto one canvas, which it
// grows past the logical screen to hold each frame's rectangle: a few bytes
// that claim a frame far off the screen make it allocate a huge canvas.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tovanel {

struct GifCanvas {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t frames = 0;
  // How far the frames reach from the top left corner, whatever the screen
  // says; the bytes of their LZW data, and how many of their pixels these can
  // fill at the most.
  std::uint32_t frames_width = 0;
  std::uint32_t frames_height = 0;
  std::uint64_t image_data_bytes = 0;
  std::uint64_t coded_pixels = 0;
  // The logical screen as the header declares it.
  std::uint32_t screen_width = 0;
  std::uint32_t screen_height = 0;
  friend bool operator==(const GifCanvas&, const GifCanvas&) = default;
};

// The largest screen the decoder takes on the header's word alone: past it
// the canvas is only as large as the frames make it.
inline constexpr std::uint64_t kGifTrustedScreenPixels = std::uint64_t{2048} * 2048;

// The cause when a canvas of `width` x `height` (as the walk or the decoder
// sizes it) holds more than the header promises and the frames' data can
// fill: the declared screen (or the trusted one, whichever is larger) plus
// every pixel the frames' data can make. Whatever the screen and frames
// reach outside that must come from coded data.
std::optional<std::string> gif_data_shortfall(const GifCanvas& canvas, std::uint32_t width,
                                              std::uint32_t height);

// The logical screen grown to hold every frame's rectangle. The walk ends at
// the trailer, at the end of the bytes or at a block no decoder knows (where
// decoding ends too). None when the bytes hold no GIF header ("GIF" and any
// version) and screen.
std::optional<GifCanvas> gif_canvas(std::span<const std::byte> file);

}  // namespace tovanel
