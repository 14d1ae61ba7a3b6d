/*
 * Turns a print request into a finished page. The photo id is looked up in the signed-in user's
 * list to get a local path, the file is opened as a source of rows, and the rows are composed onto
 * a page laid out by the plan. The entry points that lack a path or a plan work it out and hand on
 * to the next, so they all end in the same composition. A failed step returns its error at once,
 * and no half-drawn page gets out.
 */
#include "print/print_render.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/command_error.hpp"
#include "common/failure_of.hpp"
#include "common/local_path_text.hpp"
#include "common/result.hpp"
#include "core/backend_session.hpp"
#include "imaging/image_decoding.hpp"
#include "imaging/scaled_decode.hpp"
#include "print/print_filters.hpp"
#include "print/print_frames.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/photo_rows.hpp"

namespace tovanel {

namespace {

constexpr const char* kPrintPhotoNotFound = "PRINT_PHOTO_NOT_FOUND";
constexpr const char* kPrintPhotoNoLocalFile = "PRINT_PHOTO_NO_LOCAL_FILE";

std::unexpected<CommandError> fail(CommandError error) {
  return std::unexpected(std::move(error));
}

// An empty path counts as none, so the next choice is tried. The pointer aims into the caller's
// optional and lasts only as long as that does.
const std::string* usable(const std::optional<std::string>& path) {
  return path && !path->empty() ? &*path : nullptr;
}

}  // namespace

Result<std::string, CommandError> print_photo_file(AppContext& app, const PrintConfig& config) {
  // The whole state is copied for its two ids: a numbered snapshot as every
  // reader takes, so that the lock is let go at once and nothing below holds it.
  BootstrapPayload state;
  {
    auto held = app.state.bootstrap->lock();
    if (!held) return fail(CommandError(kStateLockFailed));
    state = take_snapshot(**held);
  }
  const auto user = signed_in_user_id(state, app.credentials);
  if (!user) return fail(CommandError(kUserNotSignedIn));

  auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return plain_failure_of(dirs);
  auto photos = fetch_photo_page(app.database, *dirs, *user, 0, kAllPhotosLimit, std::nullopt);
  if (!photos) return plain_failure_of(photos);
  const auto photo = std::ranges::find(photos->photos, config.photo_id, &PhotoItem::photo_id);
  if (photo == photos->photos.end()) {
    return fail(CommandError(kPrintPhotoNotFound).with_param("photoId", config.photo_id));
  }
  const std::string* source = usable(photo->local_original_path);
  if (!source) source = usable(photo->local_thumbnail_path);
  if (!source) {
    return fail(CommandError(kPrintPhotoNoLocalFile).with_param("photoId", config.photo_id));
  }
  // Copied out, because `source` points into `photos`, which goes when this call returns.
  return *source;
}

Result<PrintPage, CommandError> render_print_page_of(const std::string& source,
                                                     const PrintConfig& config,
                                                     const PrintPagePlan& plan,
                                                     const StickerArt& stickers) {
  // A JPEG that needs no turning is decoded a strip at a time as the page
  // takes its rows; other files are decoded whole first.
  std::unique_ptr<StripReader> rows;
  // Asks for the photo's full size, whatever it is, so the decode is not told to shrink it;
  // fitting to the window is left to the composition.
  const WantedSize whole = [](PixelSize full) { return full; };
  if (auto streamed =
          open_jpeg_strips_at_least(native_local_path(source), whole, JpegScales::Eighths)) {
    // Two layers of result: an empty outer one sends the file to the whole decode below, while a
    // failure inside it ends the render without trying the other way.
    if (!*streamed) return fail(CommandError::plain(std::move(streamed->error().message)));
    rows = std::move(**streamed);
  } else {
    auto decoded = decode_image_file(native_local_path(source));
    if (!decoded) return fail(CommandError::plain(std::move(decoded.error().message)));
    rows = std::make_unique<ImageStrips>(std::move(*decoded));
  }
  auto page = compose_print_page(*rows, config, plan, stickers);
  if (!page) return plain_failure_of(page);
  return std::move(*page);
}

Result<PrintPage, CommandError> render_print_page(AppContext& app, const PrintConfig& config,
                                                  const PrintPagePlan& plan,
                                                  const StickerArt& stickers) {
  auto source = TRY(print_photo_file(app, config));
  return render_print_page_of(source, config, plan, stickers);
}

Result<PrintPage, CommandError> render_print_page(AppContext& app, const PrintConfig& config,
                                                  const StickerArt& stickers) {
  return render_print_page(app, config, plan_print_page(config), stickers);
}

Result<PrintPage, std::string> compose_print_page(StripReader& photo, const PrintConfig& config,
                                                  const PrintPagePlan& plan,
                                                  const StickerArt& stickers) {
  const PhotoWindow& window = plan.window;
  // The minimal frame gets no background, stickers or holes, so its rows are copied straight onto
  // the page; other frames have theirs laid over what is already drawn.
  const bool minimal = config.frame_id == "minimal";
  PrintPage page(plan.page.width, plan.page.height);
  if (!minimal) {
    draw_frame_background(page, config.frame_id, config.border.color);
    draw_season_stickers(page, config.frame_id, plan.portrait.width, plan.portrait.height,
                         stickers);
  }
  // Each fitted row goes through the filter, the vignette and the grain and
  // onto the page in one pass: the photo is never held apart from the page.
  const PageSize shown =
      cover_fit_size({photo.width(), photo.height()}, window.width, window.height);
  // The intensities are percentages, so 40 becomes 0.4. The effects are given the fitted size
  // because `apply` is called with row numbers of the fitted photo.
  PrintEffects effects(config.filter_id, config.vignette_intensity / 100.0f,
                       config.grain_intensity / 100.0f, shown.width, shown.height);
  TRY(cover_fit_rows(photo, window.width, window.height,
                     [&](std::uint32_t y, std::uint8_t* rgba, std::uint32_t width) {
                       effects.apply(rgba, y);
                       // Rows below the page and windows starting right of it are dropped, which
                       // also keeps the subtraction below from wrapping. With window.x at 100 on a
                       // page 1000 wide, a row of 950 pixels is cut to 900.
                       if (window.x >= page.width || window.y + std::uint64_t{y} >= page.height)
                         return;
                       const std::uint32_t count = std::min(width, page.width - window.x);
                       std::uint8_t* target = page.at(window.x, window.y + y);
                       if (minimal) {
                         std::memcpy(target, rgba, std::size_t{count} * 4);
                       } else {
                         overlay_row(target, rgba, count);
                       }
                     }));
  // Punched after the photo, so that no photo row can land over the holes; the corners come last
  // and cut through whatever was drawn before.
  if (!minimal && config.frame_id == "film_strip") punch_film_holes(page);
  cut_page_corners(page, config.border.corner_radius_px);
  return page;
}

Result<PrintPage, std::string> compose_print_page(const DecodedImage& photo,
                                                  const PrintConfig& config,
                                                  const StickerArt& stickers) {
  // Presents the decoded image as a row source, so this form and the streamed one share one
  // composition.
  ImageStrips rows(photo);
  return compose_print_page(rows, config, plan_print_page(config), stickers);
}

}  // namespace tovanel
