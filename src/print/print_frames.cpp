/*
 * Paints the background of a framed print straight into the page's RGBA pixels.
 * draw_frame_background covers the whole page with the pattern chosen by id, then lays the mat
 * over its inside, leaving a band of pattern at the edge. The photo is placed after that, and
 * punch_film_holes runs later still because its holes lie over the photo. Colours are written over
 * what was there, alpha included, with no blending; translucent ones stay so until the page is
 * flattened.
 */
#include "print/print_frames.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/parallel_rows.hpp"
#include "print/print_frame_geometry.hpp"

namespace tovanel {

namespace {

constexpr Rgba kWhite = {255, 255, 255, 255};

// Clamping precedes the cast because converting an out-of-range float to a byte is undefined. The
// fraction is dropped.
std::uint8_t limit(float v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

// Has no bounds test of its own, so callers must keep x and y inside the page.
void put(PrintPage& page, std::uint32_t x, std::uint32_t y, Rgba colour) {
  std::memcpy(page.at(x, y), colour.data(), 4);
}

// Inset n on every side.
void inner_rect(PrintPage& page, std::int64_t n, Rgba colour) {
  // Signed 64-bit sizes matter on small pages: width 100 with n = 60 gives -20, which fill_rect
  // treats as empty instead of wrapping to a huge width.
  fill_rect(page, n, n, std::int64_t{page.width} - 2 * n, std::int64_t{page.height} - 2 * n,
            colour);
}

// Colour_at should depend on x and y alone and write no shared state, since row ranges may run at
// the same time.
template <class Colour>
void fill_each(PrintPage& page, Colour colour_at) {
  parallel_rows(page.height, [&](std::size_t begin, std::size_t end) {
    for (auto y = static_cast<std::uint32_t>(begin); y < end; ++y) {
      for (std::uint32_t x = 0; x < page.width; ++x) put(page, x, y, colour_at(x, y));
    }
  });
}

void gold_pattern(PrintPage& page) {
  std::vector<float> column(page.width);
  // This term depends on the column alone, so its sines are computed once for all rows.
  for (std::uint32_t x = 0; x < page.width; ++x) column[x] = std::sin(0.3f * x) * 3;
  parallel_rows(page.height, [&](std::size_t begin, std::size_t end) {
    for (auto y = static_cast<std::uint32_t>(begin); y < end; ++y) {
      const float c = 2 * std::cos(0.2f * y);
      for (std::uint32_t x = 0; x < page.width; ++x) {
        // The waves add up to -5..5, so the scaled value can pass either end and is clamped. At x
        // = 0, y = 0 it is (0 + 2 + 4) x 0.125 x 255, stored as 191, giving red 184 + 47 = 231 and
        // green 134 + 31 = 165. Even v = 255 reaches just 247 and 176, so neither byte wraps.
        const unsigned v = limit((column[x] + c + 4) * 0.125f * 255);
        put(page, x, y,
            {static_cast<std::uint8_t>(184 + v / 4), static_cast<std::uint8_t>(134 + v / 6), 11,
             255});
      }
    }
  });
}

void silver_gradient(PrintPage& page) {
  const float w = static_cast<float>(page.width);
  const float h = static_cast<float>(page.height);
  std::vector<float> ripple(page.width);
  for (std::uint32_t x = 0; x < page.width; ++x) ripple[x] = std::sin(0.01f * x) * 20;
  fill_each(page, [&](std::uint32_t x, std::uint32_t y) -> Rgba {
    // The diagonal falls from 232 at the top left towards 152 at the bottom right, and the ripple
    // moves it by up to 20 either way, so the grey stays within about 132..252.
    const auto v = limit((x / w + y / h) * (-0.5f) * 80 + 232 + ripple[x]);
    return {v, v, v, 255};
  });
}

void wood_grain(PrintPage& page) {
  fill_each(page, [](std::uint32_t x, std::uint32_t y) -> Rgba {
    const int a = static_cast<int>(std::sin(0.08f * x + 0.02f * y) * 12);
    // A ramp of 24 rows restarts at 168, shifted by the slanted wave. At x = 0, y = 23 the wave
    // adds 5, so v is 196 and the colour is 196, 165, 90: green and blue are held at their upper
    // limits.
    const int v = static_cast<int>(y % 24) + 168 + a;
    return {static_cast<std::uint8_t>(std::clamp(v, 140, 210)),
            static_cast<std::uint8_t>(std::clamp(v - 30, 100, 165)),
            static_cast<std::uint8_t>(std::clamp(v - 80, 40, 90)), 255};
  });
}

void glow_rings(PrintPage& page) {
  const std::uint32_t w = page.width;
  const std::uint32_t h = page.height;
  // Each ring is one pixel wide and one pixel further in. The second condition stops before
  // opposite sides cross, which also keeps w - 1 - k from wrapping. Green and alpha fall from 220
  // and 200 on the outer ring to 130 and 80 on the fourth.
  for (std::uint32_t k = 0; k < 4 && 2 * k < std::min(w, h); ++k) {
    const Rgba colour = {0, static_cast<std::uint8_t>(220 - 30 * k), 255,
                         static_cast<std::uint8_t>(200 - 40 * k)};
    for (std::uint32_t x = k; x < w - k; ++x) {
      put(page, x, k, colour);
      put(page, x, h - 1 - k, colour);
    }
    for (std::uint32_t y = k; y < h - k; ++y) {
      put(page, k, y, colour);
      put(page, w - 1 - k, y, colour);
    }
  }
}

// Takes a hue in sixths of the circle, from 0 up to 6. The starting values of r, g and b serve the
// last sixth, which has no branch. For h = 1.5, x is 0.5 and the colour is 127, 255, 0.
Rgba hue_colour(float h) {
  const float x = 1 - std::fabs(std::fmod(h, 2.0f) - 1);
  float r = 1, g = 0, b = x;
  if (h < 1) {
    r = 1, g = x, b = 0;
  } else if (h < 2) {
    r = x, g = 1, b = 0;
  } else if (h < 3) {
    r = 0, g = 1, b = x;
  } else if (h < 4) {
    r = 0, g = x, b = 1;
  } else if (h < 5) {
    r = x, g = 0, b = 1;
  }
  return {limit(r * 255), limit(g * 255), limit(b * 255), 255};
}

// The hue over the whole page; the mat covers all but its band.
void rainbow_band(PrintPage& page) {
  const float w = static_cast<float>(page.width);
  const float hgt = static_cast<float>(page.height);
  fill_each(page, [&](std::uint32_t x, std::uint32_t y) -> Rgba {
    // The two fractions add up to less than 2, so the page runs through one hue circle from corner
    // to corner. At the exact centre the sum is 1, which gives h = 3, cyan.
    float h = std::fmod(std::fmod((x / w + y / hgt) * 180.0f, 360.0f) / 60.0f, 6.0f);
    if (h < 0) h += 6;
    return hue_colour(h);
  });
}

void blueprint(PrintPage& page) {
  constexpr Rgba kLine = {74, 100, 160, 255};
  constexpr Rgba kPaper = {26, 58, 92, 255};
  constexpr Rgba kEdge = {74, 159, 212, 255};
  fill_each(page, [&](std::uint32_t x, std::uint32_t y) {
    return (y % 20 == 0 || x % 20 == 0) ? kLine : kPaper;
  });
  // The two-pixel edge is drawn after the grid because grid lines also fall on row 0 and column 0.
  const std::uint32_t w = page.width;
  const std::uint32_t h = page.height;
  for (std::uint32_t x = 0; x < w; ++x) {
    put(page, x, 0, kEdge);
    put(page, x, h - 1, kEdge);
  }
  for (std::uint32_t y = 0; y < h; ++y) {
    put(page, 0, y, kEdge);
    put(page, w - 1, y, kEdge);
  }
  for (std::uint32_t x = 1; x + 1 < w; ++x) {
    put(page, x, 1, kEdge);
    put(page, x, h - 2, kEdge);
  }
  for (std::uint32_t y = 1; y + 1 < h; ++y) {
    put(page, 1, y, kEdge);
    put(page, w - 2, y, kEdge);
  }
}

// A frame whose pattern is one colour.
struct PlainFrame {
  std::string_view id;
  Rgba fill;
};

// The array length must match the rows: a missing row would leave an entry with an empty id. The
// alpha of 200 for "glass" is kept in the page.
constexpr std::array<PlainFrame, 11> kPlainFrames = {{
    {"classic", {200, 168, 122, 255}},
    {"modern", {17, 17, 17, 255}},
    {"polaroid", {253, 250, 246, 255}},
    {"film_strip", {0, 0, 0, 255}},
    {"spring", {253, 198, 215, 255}},
    {"summer", {38, 166, 154, 255}},
    {"autumn", {161, 42, 30, 255}},
    {"winter", {176, 213, 230, 255}},
    {"double_mat", {44, 44, 44, 255}},
    {"glass", {200, 220, 240, 200}},
    {"neon", {10, 10, 18, 255}},
}};

// The frame's pattern over the whole page.
void paint_pattern(PrintPage& page, std::string_view frame_id, std::string_view border_color) {
  // The table is searched first, so an id listed there does not reach the branches below; "neon"
  // needs its rings added here for that reason.
  if (const auto plain = std::ranges::find(kPlainFrames, frame_id, &PlainFrame::id);
      plain != kPlainFrames.end()) {
    fill_image(page, plain->fill);
    if (frame_id == "neon") glow_rings(page);
  } else if (frame_id == "museum") {
    fill_each(page, [](std::uint32_t x, std::uint32_t) -> Rgba {
      // Vertical stripes 12 pixels wide: columns 0 to 11 are dark, 12 to 23 lighter.
      return (x / 12) % 2 == 0 ? Rgba{110, 75, 40, 255} : Rgba{130, 90, 50, 255};
    });
  } else if (frame_id == "kraft") {
    fill_each(page, [](std::uint32_t, std::uint32_t y) -> Rgba {
      return y % 8 < 2 ? Rgba{204, 176, 142, 255} : Rgba{212, 184, 150, 255};
    });
  } else if (frame_id == "gold_ornate") {
    gold_pattern(page);
  } else if (frame_id == "silver") {
    silver_gradient(page);
  } else if (frame_id == "wood") {
    wood_grain(page);
  } else if (frame_id == "vintage_paper") {
    fill_each(page, [](std::uint32_t, std::uint32_t y) -> Rgba {
      return y % 30 < 2 ? Rgba{238, 222, 178, 255} : Rgba{244, 228, 184, 255};
    });
  } else if (frame_id == "watercolor") {
    fill_image(page, parse_hex_color(border_color));
  } else if (frame_id == "rainbow") {
    rainbow_band(page);
  } else if (frame_id == "lace") {
    fill_each(page, [](std::uint32_t x, std::uint32_t y) -> Rgba {
      return (x % 10 == 0 && y % 10 == 0) ? Rgba{200, 150, 120, 100} : Rgba{255, 252, 245, 255};
    });
  } else if (frame_id == "blueprint") {
    blueprint(page);
  } else {
    fill_image(page, kWhite);
  }
}

}  // namespace

void fill_image(PrintPage& page, Rgba colour) {
  // Steps by whole pixels, so the buffer's size must be a multiple of 4.
  for (std::size_t i = 0; i < page.pixels.size(); i += 4) {
    std::memcpy(&page.pixels[i], colour.data(), 4);
  }
}

void fill_rect(PrintPage& page, std::int64_t x, std::int64_t y, std::int64_t width,
               std::int64_t height, Rgba colour) {
  // Clips to the page before looping: x = -5 with width 10 fills columns 0 to 4. A negative width
  // or height leaves the end before the start, so nothing is drawn.
  const auto x0 = std::max<std::int64_t>(x, 0);
  const auto y0 = std::max<std::int64_t>(y, 0);
  const auto x1 = std::min<std::int64_t>(x + width, page.width);
  const auto y1 = std::min<std::int64_t>(y + height, page.height);
  for (auto py = y0; py < y1; ++py) {
    for (auto px = x0; px < x1; ++px) {
      put(page, static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py), colour);
    }
  }
}

Rgba parse_hex_color(std::string_view text) {
  while (text.starts_with('#')) text.remove_prefix(1);
  // One plus sign is removed by hand because from_chars does not accept it.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint32_t v = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v, 16);
  // Trailing characters, a minus sign and values over 32 bits all end here.
  if (text.empty() || ec != std::errc{} || ptr != end) return kWhite;
  // "#C8A87A" gives 200, 168, 122. Short forms are not expanded: "#fff" is the number 0x000fff, so
  // it gives 0, 15, 255. With eight digits the top byte is dropped.
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v), 255};
}

void draw_frame_background(PrintPage& page, std::string_view frame_id,
                           std::string_view border_color) {
  paint_pattern(page, frame_id, border_color);
  // The band is as wide as the frame's extra inset; the mat covers the rest
  // up to the photo, as the previews show it.
  const FrameGeometry& frame = print_frame_geometry(frame_id);
  // Needs the pattern underneath, since the band is what this rectangle leaves uncovered. With
  // extra 30 on a page 1200 wide, the mat runs from column 30 to 1169. Without a band no mat is
  // laid and the pattern stays whole.
  if (frame.mat && frame.extra > 0) inner_rect(page, frame.extra, *frame.mat);
}

void punch_film_holes(PrintPage& page) {
  // A height of 1800 gives 14 holes spaced 1800 / 15 = 120 apart, with tops from 120 to 1680.
  // Under 123 pixels there are none, and the n + 1 keeps the division valid.
  const std::uint32_t n = page.height / 123;
  const std::uint32_t spacing = page.height / (n + 1);
  constexpr Rgba kHole = {220, 220, 220, 255};
  for (std::uint32_t k = 1; k <= n; ++k) {
    const std::int64_t y = std::int64_t{k} * spacing;
    fill_rect(page, 21, y, 41, 41, kHole);
    // 62 is the 21-pixel gap plus the 41-pixel hole, so both columns lie equally far from their
    // edges. The signed width lets fill_rect clip on narrow pages.
    fill_rect(page, std::int64_t{page.width} - 62, y, 41, 41, kHole);
  }
}

}  // namespace tovanel
