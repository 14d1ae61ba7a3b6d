#pragma once
// The backgrounds and mats that a print's frame paints around the photo.
#include <array>
#include <cstdint>
#include <string_view>

#include "print/print_page.hpp"

namespace tovanel {

using Rgba = std::array<std::uint8_t, 4>;

void fill_image(PrintPage& page, Rgba colour);
// Only the part inside the page is written.
void fill_rect(PrintPage& page, std::int64_t x, std::int64_t y, std::int64_t width,
               std::int64_t height, Rgba colour);
// "#"s stripped, then a 32-bit hexadecimal number whose low 24 bits are
// red, green, blue; anything else is white.
Rgba parse_hex_color(std::string_view text);

// Every frame id but "minimal" (which has no page); unknown ids are white.
// The frame's pattern, then its mat where print_frame_geometry gives one.
// `border_color` is read by "watercolor" only.
void draw_frame_background(PrintPage& page, std::string_view frame_id,
                           std::string_view border_color);
// "film_strip"'s sprocket holes, drawn over the placed photo.
void punch_film_holes(PrintPage& page);

}  // namespace tovanel
