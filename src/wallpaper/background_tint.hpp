#pragma once
// The pixel work of a wallpaper render on 8-bit RGBA buffers: the darkening
// tint of the blurred background and laying one picture over another.
#include <array>
#include <cstddef>
#include <cstdint>

#include "imaging/decoded_image.hpp"

namespace tovanel {

// Lays (8, 10, 14) at opacity 96/255 over every pixel, in single precision,
// each result truncated. An opaque pixel becomes C * 159/255 + T * 96/255.
void apply_background_tint(DecodedImage& rgba);

// The same tint for `count` RGBA pixels at a time. An opaque pixel's channels
// depend on their own value alone, so they come from a table filled by the
// same arithmetic: the same bytes for a fraction of the work.
class BackgroundTint {
 public:
  BackgroundTint();
  void apply(std::uint8_t* rgba, std::size_t count) const;

 private:
  std::array<std::array<std::uint8_t, 256>, 3> opaque_{};
};

// "Over" for `count` pixels: `top` (RGBA, or RGB when `top_rgb`, opaque)
// laid on the RGBA row `below`.
void blend_over_row(std::uint8_t* below, const std::uint8_t* top, std::size_t count,
                    bool top_rgb = false);

// "Over" with non-premultiplied alpha: opaque pixels replace, transparent ones
// leave the background. `top` is RGBA or RGB (opaque) and may reach past the
// background's edges.
void composite_over(DecodedImage& background, const DecodedImage& top, std::int64_t left,
                    std::int64_t top_row);

}  // namespace tovanel
