#pragma once
// The corner stickers of the four season frames.
#include <cstdint>
#include <optional>
#include <string_view>

#include "print/print_page.hpp"

namespace tovanel {

// SVG documents of 80 x 80 design units.
struct StickerArt {
  std::string_view spring;
  std::string_view summer;
  std::string_view autumn;
  std::string_view winter;
};

// The four pictures the Print Studio page shows too.
const StickerArt& builtin_season_stickers();

// min(portrait sides) / 12, at most 240.
std::uint32_t season_sticker_size(std::uint32_t portrait_width, std::uint32_t portrait_height);

// A season's picture in each page corner, turned so its top-left corner
// lies in the page corner. Other frames get nothing; a picture that cannot
// be drawn leaves the page as it is.
void draw_season_stickers(PrintPage& page, std::string_view frame_id, std::uint32_t portrait_width,
                          std::uint32_t portrait_height,
                          const StickerArt& art = builtin_season_stickers());

// The picture drawn at `size` x `size` in straight RGBA, or nothing.
std::optional<PrintPage> rasterise_sticker(std::string_view svg, std::uint32_t size);

}  // namespace tovanel
