#pragma once
// Desktops that draw their background surface by surface (an XFCE desktop
// window, a Plasma screen) need not draw one surface per monitor: a surface
// may cover two monitors, or part of one. Each surface is given the part of
// every monitor's picture that lies on it, in its own coordinates, the way
// the one spanned picture of the whole screen is composed: each picture
// fitted to cover its monitor, black where no monitor is.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "imaging/decoded_image.hpp"
#include "platform/desktop/cover_image.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"

namespace tovanel {

// A rectangle of the desktop: left, top, width, height.
struct ScreenBounds {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const ScreenBounds&, const ScreenBounds&) = default;
};

// The rectangle around every monitor.
ScreenBounds screen_bounds(const std::vector<NativeMonitor>& monitors);
ScreenBounds monitor_bounds(const NativeMonitor& monitor);
// The part two rectangles share; none when they share no pixel.
std::optional<ScreenBounds> overlap(const ScreenBounds& a, const ScreenBounds& b);
std::uint64_t area(const ScreenBounds& rect);

// One monitor's share of a surface: the part of its picture (fitted to cover
// the monitor) from (from_x, from_y), width by height, lies at (to_x, to_y)
// of the surface.
struct SurfacePiece {
  std::size_t monitor = 0;
  std::uint32_t from_x = 0;
  std::uint32_t from_y = 0;
  std::uint32_t to_x = 0;
  std::uint32_t to_y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const SurfacePiece&, const SurfacePiece&) = default;
};

// The pieces of `surface`, one for each monitor that overlaps it, in the
// monitors' order: where monitors overlap, the later one is drawn over.
std::vector<SurfacePiece> surface_pieces(const ScreenBounds& surface,
                                         const std::vector<NativeMonitor>& monitors);

// The monitor that is exactly the surface, alone on it: its picture is the
// surface's as it is.
std::optional<std::size_t> sole_monitor(const ScreenBounds& surface,
                                        const std::vector<NativeMonitor>& monitors);

// Draws `fitted`, a picture the size of the piece's monitor, into `canvas`
// (8-bit RGB, the surface's size) at the piece's place.
void draw_piece(DecodedImage& canvas, const RgbImage& fitted, const SurfacePiece& piece);

// The picture of `surface`: `pictures[i]` is the picture of `monitors[i]`,
// none for a monitor that has none yet (black).
Result<DecodedImage, std::string> compose_surface(
    const ScreenBounds& surface, const std::vector<NativeMonitor>& monitors,
    const std::vector<std::optional<std::filesystem::path>>& pictures);

// The file to point the desktop at for `surface`, of a new name starting
// with `prefix` in `folder`: a copy of the sole monitor's picture, else the
// composition (a JPEG).
Result<std::filesystem::path, std::string> write_surface_picture(
    const ScreenBounds& surface, const std::vector<NativeMonitor>& monitors,
    const std::vector<std::optional<std::filesystem::path>>& pictures,
    const std::filesystem::path& folder, std::string_view prefix);

}  // namespace tovanel
