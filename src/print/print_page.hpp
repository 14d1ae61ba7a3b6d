#pragma once
// The 300 dpi page image of a print and the geometry of its photo window.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "imaging/decoded_image.hpp"
#include "imaging/strip_reader.hpp"
#include "print/print_config.hpp"

namespace tovanel {

// 8-bit RGBA, rows top to bottom, no padding.
struct PrintPage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;

  PrintPage() = default;
  PrintPage(std::uint32_t w, std::uint32_t h)
      : width(w), height(h), pixels(std::size_t{w} * h * 4, 0) {}
  std::uint8_t* at(std::uint32_t x, std::uint32_t y) {
    return pixels.data() + (std::size_t{y} * width + x) * 4;
  }
  const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
    return pixels.data() + (std::size_t{y} * width + x) * 4;
  }
};

struct PageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PageSize&, const PageSize&) = default;
};

struct FrameInsets {
  std::uint32_t top = 0;
  std::uint32_t right = 0;
  std::uint32_t bottom = 0;
  std::uint32_t left = 0;
  friend bool operator==(const FrameInsets&, const FrameInsets&) = default;
};

struct PhotoWindow {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  friend bool operator==(const PhotoWindow&, const PhotoWindow&) = default;
};

// Landscape swaps the sides; unknown ids are the catalogue's stand-in.
PageSize page_size_px(const PaperSize& paper, bool landscape);
PageSize page_size_px(std::string_view paper_size_id, bool landscape);
FrameInsets print_frame_insets(const PrintConfig& config);
// Never empty: a side the insets use up is 1 pixel.
PhotoWindow photo_window(PageSize page, FrameInsets insets);

// The photo's rows scaled (Lanczos3) to cover `width` x `height` and cut
// evenly from both sides of its longer direction, handed to `row` as 8-bit
// RGBA from top to bottom as they are made. Only the part that shows is
// resampled, a few rows at a time, so memory follows the window's width, not
// the photo. The result is the size handed on, at most the window.
using FittedRow = std::function<void(std::uint32_t y, std::uint8_t* rgba, std::uint32_t width)>;
Result<PageSize, std::string> cover_fit_rows(StripReader& photo, std::uint32_t width,
                                             std::uint32_t height, const FittedRow& row);

// The size cover_fit_rows hands on for a photo of `photo`.
PageSize cover_fit_size(PixelSize photo, std::uint32_t width, std::uint32_t height);

// The same fit of a decoded photo, as a picture of its own.
Result<PrintPage, std::string> fit_photo_to_window(const DecodedImage& photo, std::uint32_t width,
                                                   std::uint32_t height);

// Source-over with straight alpha; only pixels inside the page are touched.
void overlay_blend(PrintPage& page, const PrintPage& picture, std::int64_t x, std::int64_t y);
// The same for `count` RGBA pixels of `top` on the RGBA row `below`.
void overlay_row(std::uint8_t* below, const std::uint8_t* top, std::uint32_t count);

// Clears the pixels outside a quarter circle of `radius` in each corner; a
// radius larger than the page is taken as the page's side.
void cut_page_corners(PrintPage& page, std::uint32_t radius);

}  // namespace tovanel
