#include "print/print_render.hpp"

#include <algorithm>

#include "common/command_error.hpp"
#include "common/local_path_text.hpp"
#include "core/backend_session.hpp"
#include "imaging/image_decoding.hpp"
#include "print/print_filters.hpp"
#include "print/print_frames.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/photo_rows.hpp"

namespace tovanel {

namespace {

constexpr const char* kPrintPhotoNotFound = "PRINT_PHOTO_NOT_FOUND";
constexpr const char* kPrintPhotoNoLocalFile = "PRINT_PHOTO_NO_LOCAL_FILE";

std::unexpected<std::string> fail(CommandError error) {
  return std::unexpected(command_error_to_json(error));
}

const std::string* usable(const std::optional<std::string>& path) {
  return path && !path->empty() ? &*path : nullptr;
}

}  // namespace

std::expected<PrintPage, std::string> render_print_page(AppContext& app, const PrintConfig& config,
                                                        const StickerArt& stickers) {
  BootstrapPayload state;
  {
    auto held = app.state.bootstrap->lock();
    if (!held) return fail(CommandError(kStateLockFailed));
    state = clone_bootstrap(**held);
  }
  std::optional<std::string> user = state.email;
  if (!user) user = state.user_name;
  if (!user) user = load_backend_user_id(app.credentials);
  if (!user) return fail(CommandError(kUserNotSignedIn));

  auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return std::unexpected(dirs.error());
  auto photos = fetch_photo_page(app.database, *dirs, *user, 0, kAllPhotosLimit, std::nullopt);
  if (!photos) return std::unexpected(photos.error());
  const auto photo = std::ranges::find(photos->photos, config.photo_id, &PhotoItem::photo_id);
  if (photo == photos->photos.end()) {
    return fail(CommandError(kPrintPhotoNotFound).with_param("photoId", config.photo_id));
  }
  const std::string* source = usable(photo->local_original_path);
  if (!source) source = usable(photo->local_thumbnail_path);
  if (!source) {
    return fail(CommandError(kPrintPhotoNoLocalFile).with_param("photoId", config.photo_id));
  }
  auto decoded = decode_image_file(native_local_path(*source));
  if (!decoded) return std::unexpected(decoded.error().message);

  return compose_print_page(*decoded, config, stickers);
}

std::expected<PrintPage, std::string> compose_print_page(const DecodedImage& photo,
                                                         const PrintConfig& config,
                                                         const StickerArt& stickers) {
  const auto size = page_size_px(config.paper_size_id, config.landscape);
  const auto window = photo_window(size, print_frame_insets(config));
  auto fitted = fit_photo_to_window(photo, window.width, window.height);
  if (!fitted) return std::unexpected(fitted.error());

  auto picture = apply_print_filter(*fitted, config.filter_id);
  *fitted = PrintPage();
  apply_vignette(picture, config.vignette_intensity / 100.0f);
  apply_grain(picture, config.grain_intensity / 100.0f);

  PrintPage page;
  if (config.frame_id == "minimal") {
    page = std::move(picture);
  } else {
    page = PrintPage(size.width, size.height);
    draw_frame_background(page, config.frame_id, config.border.color);
    const auto portrait = page_size_px(config.paper_size_id, false);
    draw_season_stickers(page, config.frame_id, portrait.width, portrait.height, stickers);
    overlay_blend(page, picture, window.x, window.y);
    if (config.frame_id == "film_strip") punch_film_holes(page);
  }
  cut_page_corners(page, config.border.corner_radius_px);
  return page;
}

}  // namespace tovanel
