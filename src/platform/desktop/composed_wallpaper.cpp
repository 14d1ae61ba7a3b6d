/*
 * Gives each monitor its own wallpaper on desktops that stretch one picture over the whole screen,
 * by drawing the images into one canvas and handing it to the spanned-picture settings. A session
 * prepares the canvas on the first set_wallpaper call, draws on each call, and writes the picture
 * and then the record in publish. The record maps monitor device paths to image paths under a
 * session name, and current_wallpaper_path answers from it. Without an available setting there is
 * no canvas, and publish writes just the record.
 */
#include "platform/desktop/composed_wallpaper.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "common/unicode_space.hpp"
#include "imaging/image_decoding.hpp"
#include "platform/desktop/cover_image.hpp"
#include "platform/desktop/monitor_assignment.hpp"
#include "platform/desktop/recorded_wallpaper.hpp"
#include "platform/desktop/root_window_record.hpp"
#include "platform/desktop/screen_picture.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

std::string decode_failure(const DecodeError& error) {
  return error.message + (error.cause ? ": " + *error.cause : "");
}

class ComposedSession final : public MonitorWallpaperSession {
 public:
  ComposedSession(const ComposedWallpaperOptions& options, fs::path record_file)
      : options_(options), record_file_(std::move(record_file)) {}

  // Lists the monitors once and keeps the result, so canvas size and drawing positions come from
  // the same layout for the whole session.
  Result<std::vector<NativeMonitor>, DesktopError> monitors() override {
    if (!monitors_) {
      auto listed = TRY(options_.monitors());
      monitors_ = std::move(listed);
    }
    return *monitors_;
  }

  Result<void, std::string> set_wallpaper(const NativeMonitor& monitor,
                                          const fs::path& image) override;
  Result<void, DesktopError> publish() override;

 private:
  void start_canvas();
  Result<const DecodedImage*, std::string> decode(const fs::path& image);

  // Held by reference, so the ComposedWallpaper that owns the options must outlive the session.
  const ComposedWallpaperOptions& options_;
  fs::path record_file_;
  std::optional<std::vector<NativeMonitor>> monitors_;
  std::vector<SpannedPictureSetting*> settings_;
  ScreenBounds bounds_;
  std::optional<DecodedImage> canvas_;
  std::map<std::string, std::string> images_;
  bool started_ = false;
  bool drawn_ = false;
  // The last decoded image with its path, so one picture set on several monitors in a row is
  // decoded once.
  std::optional<std::pair<fs::path, DecodedImage>> decoded_;
};

// Runs its body once per session. The monitors must be listed before the first call, because
// started_ is set at once and a later call would not create the missing canvas.
void ComposedSession::start_canvas() {
  if (started_) return;
  started_ = true;
  settings_ = available_settings(options_.spanned);
  const auto record = read_root_window_record(record_file_);
  const bool same_session = record && *record && (*record)->display == options_.session;
  // Entries recorded under another session name are not carried over.
  if (same_session) images_ = (*record)->images;
  if (settings_.empty() || !monitors_) return;
  bounds_ = screen_bounds(*monitors_);
  DecodedImage canvas;
  canvas.width = bounds_.width;
  canvas.height = bounds_.height;
  canvas.layout = PixelLayout::Rgb8;
  // Three bytes per pixel: a 3840 by 1080 screen takes 12441600 bytes. Widening the first factor
  // to size_t keeps the product out of 32-bit arithmetic.
  canvas.pixels.resize(std::size_t{canvas.width} * canvas.height * 3);
  // Zero bytes are black, which is what areas without a monitor or a picture show.
  std::memset(canvas.pixels.data(), 0, canvas.pixels.size());
  // The picture shown now is what monitors left out keep, while it is the
  // program's and the layout has not changed since.
  bool kept = false;
  if (same_session) {
    if (const auto shown = shown_screen_picture(options_.state_folder, settings_)) {
      // The sizes must match exactly, since the copy below takes the canvas's byte count from the
      // earlier picture.
      if (auto earlier = decode_image_file(*shown);
          earlier && earlier->width == canvas.width && earlier->height == canvas.height) {
        const RgbImage rgb = to_rgb(*earlier);
        std::memcpy(canvas.pixels.data(), rgb.pixels.data(), canvas.pixels.size());
        kept = true;
      }
    }
  }
  // On a black canvas the monitors left out no longer show their earlier images, so their record
  // entries go too.
  if (!kept) images_.clear();
  canvas_ = std::move(canvas);
}

Result<const DecodedImage*, std::string> ComposedSession::decode(const fs::path& image) {
  if (!decoded_ || decoded_->first != image) {
    // The old image is dropped first, which frees its memory before the next decode and leaves
    // nothing cached if that decode fails.
    decoded_.reset();
    auto pixels = decode_image_file(image);
    if (!pixels) return std::unexpected(decode_failure(pixels.error()));
    decoded_.emplace(image, std::move(*pixels));
  }
  // The pointer refers to the cache and is valid until another path is decoded.
  return &decoded_->second;
}

Result<void, std::string> ComposedSession::set_wallpaper(const NativeMonitor& monitor,
                                                         const fs::path& image) {
  if (!monitors_) {
    if (auto listed = monitors(); !listed) return std::unexpected(listed.error().message);
  }
  start_canvas();
  if (canvas_) {
    auto pixels = TRY(decode(image));
    // The image is scaled for this monitor's own size before it is placed within the screen
    // bounds.
    const RgbImage fitted = cover_rgb(*pixels, static_cast<std::uint32_t>(monitor.width),
                                      static_cast<std::uint32_t>(monitor.height));
    for (const auto& piece : surface_pieces(bounds_, {monitor})) {
      draw_piece(*canvas_, fitted, piece);
    }
  }
  // Reached after a successful decode and draw, so a failed image leaves the monitor's earlier
  // entry in place. Without a canvas the path is recorded undecoded.
  images_[monitor.device_path] = image.string();
  drawn_ = true;
  return {};
}

Result<void, DesktopError> ComposedSession::publish() {
  // If no monitor was set, the picture and record on disk stay as they are.
  if (!drawn_) return {};
  const auto failed = [](std::string cause) {
    return std::unexpected(DesktopError{std::string(kPublishFailed), std::move(cause)});
  };
  if (canvas_) {
    // The picture goes first: if it fails, the record is not updated to name images that were
    // never shown.
    if (auto written = write_screen_picture(*canvas_, options_.state_folder, settings_); !written) {
      return std::unexpected(failed_because(std::string(kPublishFailed), written.error()));
    }
  }
  // The session name goes where start_canvas compares display, which lets the next session
  // recognize the record. The map is moved out, so publish is meant to be the session's last call.
  if (auto recorded = write_root_window_record(
          record_file_, RootWindowRecord{options_.session, 0, std::move(images_)});
      !recorded) {
    return failed(recorded.error());
  }
  return {};
}

}  // namespace

fs::path ComposedWallpaper::record_file() const {
  return options_.state_folder / "wayland-wallpaper.txt";
}

Result<std::vector<NativeMonitor>, DesktopError> ComposedWallpaper::list_attached_monitors() {
  return options_.monitors();
}

Result<void, DesktopError> ComposedWallpaper::apply_monitor_wallpapers(
    const std::vector<MonitorWallpaperAssignment>& assignments) {
  return tovanel::apply_monitor_wallpapers(
      assignments, [&]() -> Result<std::unique_ptr<MonitorWallpaperSession>, DesktopError> {
        // The session is created through a callback, leaving the shared function to decide when
        // one is needed.
        return std::make_unique<ComposedSession>(options_, record_file());
      });
}

Result<std::optional<fs::path>, DesktopError> ComposedWallpaper::current_wallpaper_path() {
  auto monitors = TRY(options_.monitors());
  // The callback accepts the record when no spanned setting is available, as there is then no
  // picture to compare, or when the program's own screen picture is still the one shown.
  return recorded_main_picture(monitors, record_file(), options_.session, [&] {
    const auto settings = available_settings(options_.spanned);
    return settings.empty() || shown_screen_picture(options_.state_folder, settings).has_value();
  });
}

Result<void, DesktopError> ComposedWallpaper::set_wallpaper_all_monitors(const fs::path& image) {
  // A missing image is reported before the monitors are queried.
  if (!path_exists(image)) {
    return std::unexpected(DesktopError{std::string(kDesktopImageMissing) + image.string(), {}});
  }
  ComposedSession session(options_, record_file());
  auto monitors = TRY(session.monitors());
  if (monitors.empty()) {
    return std::unexpected(DesktopError{std::string(kNoAttachedMonitors), {}});
  }
  return set_on_every_monitor(session, monitors, image);
}

}  // namespace tovanel
