#include "print/print_page.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/parallel_rows.hpp"
#include "imaging/lanczos_resize.hpp"
#include "imaging/pixel_conversion.hpp"
#include "print/print_frame_geometry.hpp"

namespace tovanel {

namespace {

constexpr double kU32Max = std::numeric_limits<std::uint32_t>::max();

// Halves away from zero, then saturated; not-a-number is 0.
std::uint32_t saturate_u32(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  const double rounded = std::round(value);
  return rounded >= kU32Max ? std::numeric_limits<std::uint32_t>::max()
                            : static_cast<std::uint32_t>(rounded);
}

std::uint32_t mm_to_px(float mm) {
  const float clamped = mm < 0 ? 0.0f : mm;
  return saturate_u32(static_cast<double>(std::round(clamped / 25.4f * 300.0f)));
}

std::uint32_t add_u32(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(std::uint64_t{a} + b, std::numeric_limits<std::uint32_t>::max()));
}

std::uint32_t window_side(std::uint32_t page, std::uint32_t a, std::uint32_t b) {
  const std::uint64_t used = std::uint64_t{a} + b;
  return used >= page ? 1 : static_cast<std::uint32_t>(page - used);
}

// Rows [y, y + h) and columns [x, x + w) of `image`, in its layout.
DecodedImage crop_decoded(const DecodedImage& image, std::uint32_t x, std::uint32_t y,
                          std::uint32_t w, std::uint32_t h) {
  const std::size_t bpp = bytes_per_pixel(image.layout);
  DecodedImage out;
  out.width = w;
  out.height = h;
  out.layout = image.layout;
  out.pixels.resize(std::size_t{w} * h * bpp);
  const std::size_t row = std::size_t{w} * bpp;
  for (std::uint32_t r = 0; r < h; ++r) {
    const auto* from = image.pixels.data() + ((std::size_t{y} + r) * image.width + x) * bpp;
    std::memcpy(out.pixels.data() + r * row, from, row);
  }
  return out;
}

// The source span that covers `window` pixels of a picture resized to
// `resized`, centred as the crop of the resized picture would be.
struct Span {
  std::uint32_t start;
  std::uint32_t length;
};
Span source_span(std::uint32_t source, std::uint32_t resized, std::uint32_t window, double s) {
  if (resized <= window || !(s > 0)) return {0, source};
  const double offset = static_cast<double>((resized - window) / 2) / s;
  auto start = static_cast<std::uint32_t>(std::clamp(std::floor(offset), 0.0, source - 1.0));
  const double end = std::ceil((static_cast<double>((resized - window) / 2) + window) / s);
  auto stop = static_cast<std::uint32_t>(std::clamp(end, start + 1.0, double(source)));
  return {start, stop - start};
}

}  // namespace

PageSize page_size_px(std::string_view paper_size_id, bool landscape) {
  const auto& paper = find_paper_size(paper_size_id);
  return landscape ? PageSize{paper.height_px, paper.width_px}
                   : PageSize{paper.width_px, paper.height_px};
}

FrameInsets print_frame_insets(const PrintConfig& config) {
  const FrameGeometry& frame = print_frame_geometry(config.frame_id);
  if (frame.insets) return *frame.insets;
  const auto side = add_u32(
      add_u32(mm_to_px(config.border.thickness_mm), mm_to_px(config.border.inner_margin_mm)),
      frame.extra);
  return {side, side, side, side};
}

PhotoWindow photo_window(PageSize page, FrameInsets insets) {
  return {insets.left, insets.top, window_side(page.width, insets.left, insets.right),
          window_side(page.height, insets.top, insets.bottom)};
}

std::expected<PrintPage, std::string> fit_photo_to_window(const DecodedImage& photo,
                                                          std::uint32_t width,
                                                          std::uint32_t height) {
  if (photo.width == 0 || photo.height == 0) return std::unexpected(std::string("empty image"));
  double s = double(width) / photo.width;
  const double sy = double(height) / photo.height;
  if (sy > s || std::isnan(s)) s = sy;
  const auto nw = saturate_u32(photo.width * s);
  const auto nh = saturate_u32(photo.height * s);
  // The region of the source that the crop of the resized picture shows.
  const auto sx = source_span(photo.width, nw, width, s);
  const auto sv = source_span(photo.height, nh, height, s);
  const auto out_w = std::min(width, std::max<std::uint32_t>(nw, 1));
  const auto out_h = std::min(height, std::max<std::uint32_t>(nh, 1));
  auto region =
      (sx.start == 0 && sx.length == photo.width && sv.start == 0 && sv.length == photo.height)
          ? std::expected<DecodedImage, std::string>(resize_lanczos3(photo, out_w, out_h))
          : resize_lanczos3(crop_decoded(photo, sx.start, sv.start, sx.length, sv.length), out_w,
                            out_h);
  if (!region) return std::unexpected(region.error());
  auto rgba = to_rgba8(*region);
  PrintPage page;
  page.width = rgba.width;
  page.height = rgba.height;
  page.pixels.resize(rgba.pixels.size());
  std::memcpy(page.pixels.data(), rgba.pixels.data(), rgba.pixels.size());
  return page;
}

void overlay_blend(PrintPage& page, const PrintPage& picture, std::int64_t x, std::int64_t y) {
  const std::int64_t x_begin = std::max<std::int64_t>(0, x);
  const std::int64_t y_begin = std::max<std::int64_t>(0, y);
  const std::int64_t x_end = std::min<std::int64_t>(page.width, x + picture.width);
  const std::int64_t y_end = std::min<std::int64_t>(page.height, y + picture.height);
  if (y_end <= y_begin) return;
  const auto rows = static_cast<std::size_t>(y_end - y_begin);
  parallel_rows(rows, [&](std::size_t first, std::size_t last) {
    for (auto py = y_begin + static_cast<std::int64_t>(first);
         py < y_begin + static_cast<std::int64_t>(last); ++py) {
      for (std::int64_t px = x_begin; px < x_end; ++px) {
        auto* b = page.at(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py));
        const auto* f =
            picture.at(static_cast<std::uint32_t>(px - x), static_cast<std::uint32_t>(py - y));
        const float fa = f[3] / 255.0f;
        if (f[3] == 0) continue;
        if (f[3] == 255) {
          std::memcpy(b, f, 4);
          continue;
        }
        const float ba = b[3] / 255.0f;
        const float a = ba + fa - ba * fa;
        if (a == 0.0f) continue;
        for (int c = 0; c < 3; ++c) {
          const float fc = f[c] / 255.0f;
          const float bc = b[c] / 255.0f;
          b[c] = static_cast<std::uint8_t>((fc * fa + bc * ba * (1.0f - fa)) / a * 255.0f);
        }
        b[3] = static_cast<std::uint8_t>(a * 255.0f);
      }
    }
  });
}

void cut_page_corners(PrintPage& page, std::uint32_t radius) {
  if (radius == 0 || page.width == 0 || page.height == 0) return;
  const std::uint64_t r = std::min({radius, page.width, page.height});
  for (std::uint64_t i = 0; i < r; ++i) {
    for (std::uint64_t j = 0; j < r; ++j) {
      const std::uint64_t dx = r - i;  // i pixels in from the page's side
      const std::uint64_t dy = r - j;
      if (dx * dx + dy * dy <= r * r) continue;
      const auto x0 = static_cast<std::uint32_t>(i);
      const auto y0 = static_cast<std::uint32_t>(j);
      const auto x1 = static_cast<std::uint32_t>(page.width - 1 - i);
      const auto y1 = static_cast<std::uint32_t>(page.height - 1 - j);
      for (auto* p : {page.at(x0, y0), page.at(x1, y0), page.at(x0, y1), page.at(x1, y1)}) {
        std::memset(p, 0, 4);
      }
    }
  }
}

}  // namespace tovanel
