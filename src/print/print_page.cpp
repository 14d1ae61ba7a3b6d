/*
 * Works out a print's page and photo window in 300 dpi pixels, scales the photo to cover a window,
 * and composes RGBA pixels in place. Page size and frame insets give the window. cover_axes then
 * decides for both axes which part of the scaled photo shows, and cover_fit_size and
 * cover_fit_rows share it, so the announced size matches the rows handed on. Sizes are summed in
 * 64 bits or saturated so that extreme settings cannot wrap around.
 */
#include "print/print_page.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "common/failure_of.hpp"
#include "common/parallel_rows.hpp"
#include "common/result.hpp"
#include "imaging/lanczos_resize.hpp"
#include "imaging/pixel_conversion.hpp"
#include "imaging/row_resampler.hpp"
#include "print/print_frame_geometry.hpp"

namespace tovanel {

namespace {

// A double holds this value exactly, so the comparison before the cast is exact too.
constexpr double kU32Max = std::numeric_limits<std::uint32_t>::max();

// Halves away from zero, then saturated; not-a-number is 0.
std::uint32_t saturate_u32(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  const double rounded = std::round(value);
  return rounded >= kU32Max ? std::numeric_limits<std::uint32_t>::max()
                            : static_cast<std::uint32_t>(rounded);
}

// 10 mm is 118.11 and so 118 pixels. Negative lengths count as 0, and NaN passes the clamp but
// becomes 0 in saturate_u32.
std::uint32_t mm_to_px(float mm) {
  const float clamped = mm < 0 ? 0.0f : mm;
  return saturate_u32(static_cast<double>(std::round(clamped / 25.4f * 300.0f)));
}

std::uint32_t add_u32(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(std::uint64_t{a} + b, std::numeric_limits<std::uint32_t>::max()));
}

// A page of 1200 with insets of 100 and 100 leaves 1000; with 700 and 600 it leaves 1, not a
// wrapped difference.
std::uint32_t window_side(std::uint32_t page, std::uint32_t a, std::uint32_t b) {
  const std::uint64_t used = std::uint64_t{a} + b;
  return used >= page ? 1 : static_cast<std::uint32_t>(page - used);
}

// The resized picture's samples [x0, x0 + visible) of one axis, cut from the
// picture of `resized` samples that `source` samples are resized to.
AxisMap cut_axis(std::uint32_t source, std::uint32_t resized, std::uint32_t window) {
  // With 6000 samples resized to 1800 and a window of 1200, 1200 show, starting at resized sample
  // 300, which is source position 1000 at a step of 3.33. An odd surplus loses its extra sample at
  // the far end. Taking a resized size of 0 as 1 avoids dividing by zero.
  const std::uint32_t visible = std::min(window, std::max<std::uint32_t>(resized, 1));
  const std::uint32_t start = resized > window ? (resized - window) / 2 : 0;
  const double step = static_cast<double>(source) / std::max<std::uint32_t>(resized, 1);
  return {source, visible, step, start * step};
}

}  // namespace

PageSize page_size_px(const PaperSize& paper, bool landscape) {
  return landscape ? PageSize{paper.height_px, paper.width_px}
                   : PageSize{paper.width_px, paper.height_px};
}

PageSize page_size_px(std::string_view paper_size_id, bool landscape) {
  return page_size_px(find_paper_size(paper_size_id), landscape);
}

FrameInsets print_frame_insets(const PrintConfig& config) {
  const FrameGeometry& frame = print_frame_geometry(config.frame_id);
  // A frame with insets of its own ignores the border settings.
  if (frame.insets) return *frame.insets;
  // The two lengths are rounded separately: 3 mm and 3 mm give 35 + 35 = 70 pixels, where 6 mm at
  // once would be 71.
  const auto side = add_u32(
      add_u32(mm_to_px(config.border.thickness_mm), mm_to_px(config.border.inner_margin_mm)),
      frame.extra);
  return {side, side, side, side};
}

PhotoWindow photo_window(PageSize page, FrameInsets insets) {
  return {insets.left, insets.top, window_side(page.width, insets.left, insets.right),
          window_side(page.height, insets.top, insets.bottom)};
}

// The larger of the two scales is taken so that the window is filled both ways. A 6000 x 4000
// photo in a 1200 x 1800 window has scales 0.2 and 0.45; at 0.45 it is 2700 x 1800, and 750
// columns are cut from either side.
std::pair<AxisMap, AxisMap> cover_axes(PixelSize photo, std::uint32_t width, std::uint32_t height) {
  const std::uint32_t pw = std::max(photo.width, 1u);
  const std::uint32_t ph = std::max(photo.height, 1u);
  double s = double(width) / pw;
  const double sy = double(height) / ph;
  if (sy > s || std::isnan(s)) s = sy;
  return {cut_axis(pw, saturate_u32(pw * s), width), cut_axis(ph, saturate_u32(ph * s), height)};
}

PageSize cover_fit_size(PixelSize photo, std::uint32_t width, std::uint32_t height) {
  const auto [across, down] = cover_axes(photo, width, height);
  return {across.to, down.to};
}

Result<PageSize, std::string> cover_fit_rows(StripReader& photo, std::uint32_t width,
                                             std::uint32_t height, const FittedRow& row) {
  const std::uint32_t pw = photo.width();
  const std::uint32_t ph = photo.height();
  if (pw == 0 || ph == 0) return std::unexpected(std::string("empty image"));
  const auto [across, down] = cover_axes({pw, ph}, width, height);
  // One buffer serves all output rows, so `row` must use or copy its pixels before it returns.
  std::vector<std::uint8_t> bytes(std::size_t{across.to} * 4);
  RowResampler fit(across, down, ResampleFilter::Lanczos3,
                   [&](std::uint32_t y, const PixelLanes* lanes) {
                     narrow_lanes(lanes, across.to, bytes.data());
                     row(y, bytes.data(), across.to);
                   });
  std::vector<PixelLanes> lanes(pw);
  const PixelLayout layout = photo.layout();
  // Stops once the last visible row is out, so strips below the cut need not be read.
  while (fit.rows_done() < down.to) {
    auto strip = photo.next();
    if (!strip) return std::unexpected(text(strip.error()));
    // Without this check a photo shorter than its stated height would keep the loop running
    // forever.
    if (strip->empty()) return std::unexpected(std::string("the photo ended early"));
    // The reader's position is already past the strip: at 64 after a strip of 16 rows, the first
    // was row 48.
    const std::uint32_t first = photo.position() - static_cast<std::uint32_t>(strip->size());
    for (std::size_t i = 0; i < strip->size(); ++i) {
      const auto y = first + static_cast<std::uint32_t>(i);
      // Rows outside the resampler's range belong to the part cut off above or below, so they are
      // not even widened.
      if (y < fit.first_row() || y >= fit.end_row()) continue;
      widen_row((*strip)[i], layout, pw, lanes.data());
      fit.push(y, lanes.data());
    }
  }
  return PageSize{across.to, down.to};
}

Result<PrintPage, std::string> fit_photo_to_window(const DecodedImage& photo, std::uint32_t width,
                                                   std::uint32_t height) {
  if (photo.width == 0 || photo.height == 0) return std::unexpected(std::string("empty image"));
  ImageStrips rows(photo);
  PrintPage page;
  // Rows arrive from top to bottom, so appending them yields a page without padding. Width and
  // height are set from the returned size afterwards.
  auto size = TRY(cover_fit_rows(rows, width, height,
                                 [&](std::uint32_t, std::uint8_t* rgba, std::uint32_t count) {
                                   page.pixels.insert(page.pixels.end(), rgba, rgba + count * 4);
                                 }));
  page.width = size.width;
  page.height = size.height;
  return page;
}

void overlay_row(std::uint8_t* b, const std::uint8_t* f, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i, b += 4, f += 4) {
    if (f[3] == 0) continue;
    if (f[3] == 255) {
      std::memcpy(b, f, 4);
      continue;
    }
    // Colours are weighted by alpha and divided by the joint alpha, which makes them straight
    // again. A 200 at alpha 51 (0.2) over an opaque 100 gives about 0.2 * 200 + 0.8 * 100 = 120;
    // the casts drop fractions rather than round.
    const float fa = f[3] / 255.0f;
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

void overlay_blend(PrintPage& page, const PrintPage& picture, std::int64_t x, std::int64_t y) {
  // The picture's rectangle is clipped to the page. At x = -10, a picture 100 wide on a page 50
  // wide covers page columns 0 to 49, read from its own column 10 on.
  const std::int64_t x_begin = std::max<std::int64_t>(0, x);
  const std::int64_t y_begin = std::max<std::int64_t>(0, y);
  const std::int64_t x_end = std::min<std::int64_t>(page.width, x + picture.width);
  const std::int64_t y_end = std::min<std::int64_t>(page.height, y + picture.height);
  if (y_end <= y_begin || x_end <= x_begin) return;
  const auto rows = static_cast<std::size_t>(y_end - y_begin);
  // A page row depends on no other row, so the ranges can be blended in parallel.
  parallel_rows(rows, [&](std::size_t first, std::size_t last) {
    for (auto py = y_begin + static_cast<std::int64_t>(first);
         py < y_begin + static_cast<std::int64_t>(last); ++py) {
      overlay_row(
          page.at(static_cast<std::uint32_t>(x_begin), static_cast<std::uint32_t>(py)),
          picture.at(static_cast<std::uint32_t>(x_begin - x), static_cast<std::uint32_t>(py - y)),
          static_cast<std::uint32_t>(x_end - x_begin));
    }
  });
}

void cut_page_corners(PrintPage& page, std::uint32_t radius) {
  if (radius == 0 || page.width == 0 || page.height == 0) return;
  // Limited to the shorter side, so the mirrored columns and rows below stay on the page. Beyond
  // half a side the corners overlap, and clearing a pixel twice changes nothing.
  const std::uint64_t r = std::min({radius, page.width, page.height});
  for (std::uint64_t i = 0; i < r; ++i) {
    for (std::uint64_t j = 0; j < r; ++j) {
      const std::uint64_t dx = r - i;  // i pixels in from the page's side
      const std::uint64_t dy = r - j;
      // With a radius of 10, the pixel 2 in from both sides has 64 + 64 = 128 > 100 and is
      // cleared; the one 3 in has 98 and stays.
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
