/*
 * Makes one picture for a surface, a rectangle in desktop coordinates that may span several
 * monitors or cover part of one, from a picture per monitor. write_surface_picture copies the file
 * when the surface is exactly one monitor; otherwise compose_surface fits each picture to its
 * monitor, draw_piece copies the visible cut, and the result is saved as a JPEG. surface_pieces
 * works out those cuts and refers to monitors by index, so the list of pictures must be in the
 * same order as the monitors.
 */
#include "platform/desktop/surface_composition.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <system_error>

#include "common/failure_of.hpp"
#include "common/pending_file.hpp"
#include "common/result.hpp"
#include "common/uuid.hpp"
#include "imaging/image_decoding.hpp"
#include "imaging/image_encoders.hpp"
#include "platform/desktop/desktop_copies.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

// Near what the rendered wallpapers are written at: a composed surface is
// photographs again.
constexpr int kSurfaceJpegQuality = 95;

// The edge is exclusive: left -1920 and width 1920 give 0. Without widening, the signed left would
// turn unsigned in the sum and wrap when negative.
std::int64_t right_of(const ScreenBounds& rect) {
  return std::int64_t{rect.left} + rect.width;
}
std::int64_t bottom_of(const ScreenBounds& rect) {
  return std::int64_t{rect.top} + rect.height;
}

}  // namespace

// The smallest rectangle around all monitors: 1920x1080 at (0, 0) and 1280x1024 at (-1280, 0) give
// left -1280, top 0, width 3200 and height 1080.
ScreenBounds screen_bounds(const std::vector<NativeMonitor>& monitors) {
  // Without this return the starting extremes would be subtracted from each other and overflow.
  if (monitors.empty()) return {};
  std::int64_t left = std::numeric_limits<std::int64_t>::max();
  std::int64_t top = left;
  std::int64_t right = std::numeric_limits<std::int64_t>::min();
  std::int64_t bottom = right;
  for (const auto& monitor : monitors) {
    left = std::min<std::int64_t>(left, monitor.left);
    top = std::min<std::int64_t>(top, monitor.top);
    right = std::max<std::int64_t>(right, std::int64_t{monitor.left} + monitor.width);
    bottom = std::max<std::int64_t>(bottom, std::int64_t{monitor.top} + monitor.height);
  }
  return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
          static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)};
}

// A negative size becomes 0, since a plain cast would turn -1 into 4294967295. Such a monitor then
// overlaps nothing and yields no piece.
ScreenBounds monitor_bounds(const NativeMonitor& monitor) {
  return {monitor.left, monitor.top, static_cast<std::uint32_t>(std::max(monitor.width, 0)),
          static_cast<std::uint32_t>(std::max(monitor.height, 0))};
}

std::optional<ScreenBounds> overlap(const ScreenBounds& a, const ScreenBounds& b) {
  const std::int64_t left = std::max(a.left, b.left);
  const std::int64_t top = std::max(a.top, b.top);
  const std::int64_t right = std::min(right_of(a), right_of(b));
  const std::int64_t bottom = std::min(bottom_of(a), bottom_of(b));
  // Rectangles that only touch share nothing: one ending at 1920 and one starting at 1920 give
  // none.
  if (right <= left || bottom <= top) return std::nullopt;
  return ScreenBounds{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                      static_cast<std::uint32_t>(right - left),
                      static_cast<std::uint32_t>(bottom - top)};
}

// Widened before multiplying; in 32 bits 65536 x 65536 would come out as 0.
std::uint64_t area(const ScreenBounds& rect) {
  return std::uint64_t{rect.width} * rect.height;
}

std::vector<SurfacePiece> surface_pieces(const ScreenBounds& surface,
                                         const std::vector<NativeMonitor>& monitors) {
  std::vector<SurfacePiece> pieces;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const ScreenBounds monitor = monitor_bounds(monitors[i]);
    const auto shared = overlap(surface, monitor);
    if (!shared) continue;
    // The first pair of offsets is within the monitor's picture, the second within the surface. A
    // surface at left 1000, 2000 wide, over a monitor at left 1920, 1920 wide, reads from column
    // 0, draws at column 920 and is 1080 wide.
    pieces.push_back({i, static_cast<std::uint32_t>(std::int64_t{shared->left} - monitor.left),
                      static_cast<std::uint32_t>(std::int64_t{shared->top} - monitor.top),
                      static_cast<std::uint32_t>(std::int64_t{shared->left} - surface.left),
                      static_cast<std::uint32_t>(std::int64_t{shared->top} - surface.top),
                      shared->width, shared->height});
  }
  return pieces;
}

std::optional<std::size_t> sole_monitor(const ScreenBounds& surface,
                                        const std::vector<NativeMonitor>& monitors) {
  const auto pieces = surface_pieces(surface, monitors);
  // Two mirrored monitors give two pieces and so no sole one; a surface that covers only part of a
  // monitor, or reaches beyond it, fails the comparison.
  if (pieces.size() != 1 || monitor_bounds(monitors[pieces.front().monitor]) != surface) {
    return std::nullopt;
  }
  return pieces.front().monitor;
}

// Copies one cut row by row. The inner minimum keeps the unsigned subtraction from wrapping: with
// a picture 100 wide and an offset of 150, 100 - 100 leaves 0 columns.
void draw_piece(DecodedImage& canvas, const RgbImage& fitted, const SurfacePiece& piece) {
  // Both pictures are as large as the piece says; a smaller one is cut.
  const std::uint32_t columns = std::min<std::uint32_t>(
      piece.width, std::min(fitted.width - std::min(fitted.width, piece.from_x),
                            canvas.width - std::min(canvas.width, piece.to_x)));
  const std::uint32_t rows = std::min<std::uint32_t>(
      piece.height, std::min(fitted.height - std::min(fitted.height, piece.from_y),
                             canvas.height - std::min(canvas.height, piece.to_y)));
  auto* out = reinterpret_cast<std::uint8_t*>(canvas.pixels.data());
  for (std::uint32_t y = 0; y < rows; ++y) {
    // Rows are packed at 3 bytes a pixel without padding: on a canvas 100 wide, row 2, column 10
    // starts at byte (2 * 100 + 10) * 3 = 630.
    std::memcpy(
        out + (std::size_t{piece.to_y + y} * canvas.width + piece.to_x) * 3,
        fitted.pixels.data() + (std::size_t{piece.from_y + y} * fitted.width + piece.from_x) * 3,
        std::size_t{columns} * 3);
  }
}

Result<DecodedImage, std::string> compose_surface(
    const ScreenBounds& surface, const std::vector<NativeMonitor>& monitors,
    const std::vector<std::optional<fs::path>>& pictures) {
  DecodedImage canvas;
  canvas.width = surface.width;
  canvas.height = surface.height;
  canvas.layout = PixelLayout::Rgb8;
  canvas.pixels.resize(std::size_t{canvas.width} * canvas.height * 3);
  // Areas outside every monitor, and monitors without a picture, stay black.
  std::memset(canvas.pixels.data(), 0, canvas.pixels.size());
  for (const auto& piece : surface_pieces(surface, monitors)) {
    if (piece.monitor >= pictures.size() || !pictures[piece.monitor]) continue;
    const fs::path& picture = *pictures[piece.monitor];
    // One picture that can't be decoded fails the whole surface, and the message names its path.
    auto decoded = decode_image_file(picture);
    if (!decoded) {
      return std::unexpected(picture.string() + ": " + text(decoded.error()));
    }
    const NativeMonitor& monitor = monitors[piece.monitor];
    // The picture is fitted to the whole monitor, not to the piece, so a surface over part of a
    // monitor shows the matching part. The casts hold because only monitors of positive size have
    // pieces. Where monitors overlap, the later one is drawn on top.
    draw_piece(canvas,
               cover_rgb(*decoded, static_cast<std::uint32_t>(monitor.width),
                         static_cast<std::uint32_t>(monitor.height)),
               piece);
  }
  return canvas;
}

Result<fs::path, std::string> write_surface_picture(
    const ScreenBounds& surface, const std::vector<NativeMonitor>& monitors,
    const std::vector<std::optional<fs::path>>& pictures, const fs::path& folder,
    std::string_view prefix) {
  // Copying spares a decode and a second lossy encoding. A sole monitor without a picture falls
  // through and gets a black surface.
  if (const auto sole = sole_monitor(surface, monitors);
      sole && *sole < pictures.size() && pictures[*sole]) {
    return copy_for_desktop(*pictures[*sole], folder, prefix);
  }
  auto composed = TRY(compose_surface(surface, monitors, pictures));
  auto id = TRY(random_uuid_v4());
  const std::string name = std::string(prefix) + id + ".jpg";
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(folder.string() + ": " + error.message());
  auto pending = TRY(PendingFile::create(folder, name));
  // Encoded into the pending file, so a failure here returns before anything is committed under
  // the target name.
  TRY(write_jpeg(composed, kSurfaceJpegQuality, pending.fd()));
  const fs::path target = fs::absolute(folder / name, error);
  TRY(pending.commit(target));
  return target;
}

}  // namespace tovanel
