/*
 * Draws a season's SVG art into the four corners of a page. The frame id picks the art, the
 * upright page's sides set the sticker's size, and the art is rendered once through librsvg and
 * Cairo into straight RGBA. Turned copies of that one picture then go into the other three
 * corners. Anything that fails does so before the first blend, so a page never ends up with only
 * some of its stickers.
 */
#include "print/print_stickers.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include <cairo.h>
#include <librsvg/rsvg.h>

namespace tovanel {

std::span<const unsigned char> embedded_spring_sticker();
std::span<const unsigned char> embedded_summer_sticker();
std::span<const unsigned char> embedded_autumn_sticker();
std::span<const unsigned char> embedded_winter_sticker();

namespace {

// A view of the same bytes, neither copied nor terminated; it lasts as long as they do.
std::string_view text_of(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct HandleFree {
  void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
// A unique_ptr does not call its deleter for null, so a call that set no error needs no test of
// its own.
struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};

std::optional<std::string_view> season_art(const StickerArt& art, std::string_view frame_id) {
  if (frame_id == "spring") return art.spring;
  if (frame_id == "summer") return art.summer;
  if (frame_id == "autumn") return art.autumn;
  if (frame_id == "winter") return art.winter;
  return std::nullopt;
}

// (x, y) of `picture` moves to `to(x, y)`; the picture is square.
template <class To>
PrintPage turned(const PrintPage& picture, To to) {
  // The result has the picture's own size, so `to` must map the square onto itself, one target for
  // each pixel.
  PrintPage out(picture.width, picture.height);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      const auto [tx, ty] = to(x, y);
      std::memcpy(out.at(tx, ty), picture.at(x, y), 4);
    }
  }
  return out;
}

}  // namespace

const StickerArt& builtin_season_stickers() {
  // Built on the first call and kept, so the returned reference stays valid while the program
  // runs.
  static const StickerArt art = {
      text_of(embedded_spring_sticker()), text_of(embedded_summer_sticker()),
      text_of(embedded_autumn_sticker()), text_of(embedded_winter_sticker())};
  return art;
}

std::uint32_t season_sticker_size(std::uint32_t portrait_width, std::uint32_t portrait_height) {
  // A page of 1200 x 1800 gives 1200 / 12 = 100; from a shorter side of 2880 on, the cap of 240
  // holds. Under 12 the division gives 0, for which nothing is drawn.
  return std::min<std::uint32_t>(std::min(portrait_width, portrait_height) / 12, 240);
}

std::optional<PrintPage> rasterise_sticker(std::string_view svg, std::uint32_t size) {
  if (size == 0) return std::nullopt;
  GError* raw_error = nullptr;
  std::unique_ptr<RsvgHandle, HandleFree> handle(rsvg_handle_new_from_data(
      reinterpret_cast<const guint8*>(svg.data()), svg.size(), &raw_error));
  std::unique_ptr<GError, ErrorFree> error(raw_error);
  if (!handle) return std::nullopt;
  const int side = static_cast<int>(size);
  std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  {
    // The inner scope ends the drawing context before the surface's pixels are read.
    std::unique_ptr<cairo_t, ContextFree> cr(cairo_create(surface.get()));
    // Spreads the art's 80 units over the wanted side: 240 pixels give a scale of 3.
    const float scale = static_cast<float>(size) / 80.0f;
    cairo_scale(cr.get(), scale, scale);
    const RsvgRectangle viewport = {0, 0, 80, 80};
    GError* render_error = nullptr;
    const bool drawn =
        rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &render_error);
    std::unique_ptr<GError, ErrorFree> render_failure(render_error);
    if (!drawn) return std::nullopt;
  }
  // Cairo asks for a flush before its pixel memory is read directly.
  cairo_surface_flush(surface.get());
  if (cairo_image_surface_get_width(surface.get()) != side ||
      cairo_image_surface_get_height(surface.get()) != side) {
    return std::nullopt;
  }
  const auto* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  PrintPage picture(size, size);
  for (std::uint32_t y = 0; y < size; ++y) {
    // Rows lie `stride` bytes apart, which may be more than four bytes a pixel.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
    for (std::uint32_t x = 0; x < size; ++x) {
      // Native-endian ARGB, premultiplied.
      const std::uint32_t argb = row[x];
      const std::uint8_t a = argb >> 24;
      std::uint8_t rgb[3] = {static_cast<std::uint8_t>(argb >> 16),
                             static_cast<std::uint8_t>(argb >> 8), static_cast<std::uint8_t>(argb)};
      auto* out = picture.at(x, y);
      if (a == 0) continue;  // stays (0, 0, 0, 0)
      // Undoes the premultiplying: a stored 60 at alpha 128 gives 60 / (128 / 255) + 0.5 = 120.03,
      // so 120. Alpha 0 was skipped above, as it would divide by zero.
      for (int c = 0; c < 3; ++c) {
        out[c] =
            a == 255
                ? rgb[c]
                : static_cast<std::uint8_t>(std::clamp(rgb[c] / (a / 255.0) + 0.5, 0.0, 255.0));
      }
      out[3] = a;
    }
  }
  return picture;
}

void draw_season_stickers(PrintPage& page, std::string_view frame_id, std::uint32_t portrait_width,
                          std::uint32_t portrait_height, const StickerArt& art) {
  const auto svg = season_art(art, frame_id);
  if (!svg) return;
  const auto s = season_sticker_size(portrait_width, portrait_height);
  const auto picture = rasterise_sticker(*svg, s);
  if (!picture || picture->width != s || picture->height != s) return;
  // Signed, so that on a page narrower than the sticker `w - side` goes below zero instead of
  // wrapping.
  const std::int64_t w = page.width;
  const std::int64_t h = page.height;
  const std::int64_t side = s;
  overlay_blend(page, *picture, 0, 0);
  // A quarter turn clockwise: with s = 240 the art's (0, 0) goes to (239, 0), the top right. The
  // next two calls send it to (239, 239) and (0, 239).
  overlay_blend(page,
                turned(*picture,
                       [&](auto x, auto y) {
                         return std::pair{s - 1 - y, x};
                       }),
                w - side, 0);
  overlay_blend(page,
                turned(*picture,
                       [&](auto x, auto y) {
                         return std::pair{s - 1 - x, s - 1 - y};
                       }),
                w - side, h - side);
  overlay_blend(page,
                turned(*picture,
                       [&](auto x, auto y) {
                         return std::pair{y, s - 1 - x};
                       }),
                0, h - side);
}

}  // namespace tovanel
