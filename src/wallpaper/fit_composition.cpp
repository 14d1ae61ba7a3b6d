/*
 * Composes a photo into a picture of a monitor's size, by a cropped cover, two side-by-side panels
 * or a fitted photo on a blurred background. Cover and panels decode the whole photo first and
 * work on RGBA buffers in memory; the blurred form is rendered from the file itself. A cover that
 * would cut away too much falls back to the blurred form. The log line and the memory estimate
 * repeat these choices from metadata alone, so a change to the rules here must reach them too.
 */
#include "wallpaper/fit_composition.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "imaging/image_decoding.hpp"
#include "imaging/lanczos_resize.hpp"
#include "imaging/pixel_conversion.hpp"
#include "imaging/scaled_decode.hpp"
#include "wallpaper/background_tint.hpp"
#include "wallpaper/wallpaper_log.hpp"

namespace tovanel {

namespace {

constexpr std::uint32_t kPanelGap = 10;

// Clamps before the cast, because converting a double outside the target's range is undefined. The
// floor of 1 keeps later sizes and divisions from meeting zero: 0.3 gives 1.
std::uint32_t rounded_size(double value) {
  double r = std::round(value);
  r = std::clamp(r, 0.0, 4294967295.0);
  return std::max<std::uint32_t>(static_cast<std::uint32_t>(r), 1);
}

std::uint32_t at_least_one(std::uint32_t value) {
  return value == 0 ? 1 : value;
}

// What filling the target would keep of the photo: the visible size in photo pixels, the share of
// its area lost, and whether the cut falls on the sides (cuts_width) or on top and bottom.
struct Cover {
  std::uint32_t visible_width = 1;
  std::uint32_t visible_height = 1;
  double loss = 0;
  bool allowed = false;
  bool cuts_width = false;
};

// Takes the photo's sides and the target's width-to-height ratio. A 6000x4000 photo on 16:9 is too
// tall, so it keeps 6000 / 1.778 = 3375 rows and loses 15.6 %, which is refused. A 3900x2160 photo
// is too wide, keeps 3840 columns and loses 1.5 %, which is allowed.
Cover cover_of(double sw, double sh, double ta) {
  const double sa = sw / sh;
  Cover cover;
  cover.cuts_width = sa > ta;
  double vw = sw;
  double vh = sh;
  if (cover.cuts_width) {
    vw = std::min<double>(rounded_size(ta * sh), sw);
  } else {
    vh = std::min<double>(rounded_size(sw / ta), sh);
  }
  cover.visible_width = static_cast<std::uint32_t>(vw);
  cover.visible_height = static_cast<std::uint32_t>(vh);
  cover.loss = std::clamp(1 - (vw * vh) / (sw * sh), 0.0, 1.0);
  // Portraits may lose 2 % of their area, other photos 5 %. A photo narrower than 1.3 on a target
  // of 2.4 or wider may lose nothing.
  double allowed_loss = sa < 1 ? 0.02 : 0.05;
  if (sa < 1.3 && ta >= 2.4) allowed_loss = 0;
  cover.allowed = cover.loss <= allowed_loss;
  return cover;
}

DecodedImage rgba_of(DecodedImage image) {
  if (image.layout == PixelLayout::Rgba8) return image;
  return to_rgba8(image);
}

DecodedImage resized_rgba(const DecodedImage& photo, std::uint32_t width, std::uint32_t height) {
  const DecodedImage source = rgba_of(narrow_to_8_bits(photo));
  auto resized = resize_lanczos3(source, width, height);
  // A failed resize still yields a buffer of the requested size, so callers need no error path.
  // All its bytes are zero, alpha included, so composite_over leaves the background showing where
  // it is laid.
  if (!resized) {
    DecodedImage black;
    black.width = width;
    black.height = height;
    black.layout = PixelLayout::Rgba8;
    black.pixels.assign(std::size_t{width} * height * 4, std::byte{0});
    return black;
  }
  return rgba_of(std::move(*resized));
}

// The rectangle must lie inside the photo, as nothing here checks it; compose_safe_cover ensures
// this by clamping its offsets.
DecodedImage cropped(const DecodedImage& photo, std::uint32_t left, std::uint32_t top,
                     std::uint32_t width, std::uint32_t height) {
  const DecodedImage source = rgba_of(narrow_to_8_bits(photo));
  DecodedImage out;
  out.width = width;
  out.height = height;
  out.layout = PixelLayout::Rgba8;
  out.pixels.resize(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::byte* row =
        source.pixels.data() + ((std::size_t{top} + y) * source.width + left) * 4;
    std::copy(row, row + std::size_t{width} * 4, out.pixels.data() + std::size_t{y} * width * 4);
  }
  return out;
}

void to_grey(DecodedImage& rgba) {
  auto* p = reinterpret_cast<std::uint8_t*>(rgba.pixels.data());
  const std::size_t count = std::size_t{rgba.width} * rgba.height;
  for (std::size_t i = 0; i < count; ++i, p += 4) {
    const float grey =
        std::clamp(std::round(0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]), 0.0f, 255.0f);
    p[0] = p[1] = p[2] = static_cast<std::uint8_t>(grey);
  }
}

DecodedImage compose_safe_cover(const DecodedImage& photo, const std::filesystem::path& source,
                                std::uint32_t width, std::uint32_t height,
                                const BackgroundTool& tool) {
  const double sw = at_least_one(photo.width);
  const double sh = at_least_one(photo.height);
  const Cover cover = cover_of(sw, sh, double(width) / height);
  // An empty photo was measured as 1 by 1 above, which could pass as allowed, so it is turned away
  // here before the crop reads pixels.
  if (!cover.allowed || photo.width == 0 || photo.height == 0) {
    return render_preserve_blur(photo, source, width, height, tool);
  }
  const FocusPoint focus = smart_crop_center(photo);
  // Centres the visible stretch on the focus, then pushes it back inside the photo. With side 3900
  // and visible 3840, a focus of 0.5 starts at 1950 - 1920 = 30, and one of 0.8 wants 1200 but is
  // held at 60.
  const auto offset = [](double f, std::uint32_t side, std::uint32_t visible) {
    const double wanted = std::round(f * side) - static_cast<double>(visible / 2);
    return static_cast<std::uint32_t>(std::clamp(wanted, 0.0, double(side - visible)));
  };
  std::uint32_t left = 0;
  std::uint32_t top = 0;
  if (cover.cuts_width) {
    left = offset(focus.x, photo.width, cover.visible_width);
  } else {
    top = offset(focus.y, photo.height, cover.visible_height);
  }
  const DecodedImage region = cropped(photo, left, top, cover.visible_width, cover.visible_height);
  return resized_rgba(region, width, height);
}

DecodedImage compose_dual_panels(const DecodedImage& photo, const std::filesystem::path& source,
                                 std::uint32_t raw_width, std::uint32_t width, std::uint32_t height,
                                 const BackgroundTool& tool) {
  const double sw = at_least_one(photo.width);
  const double sh = at_least_one(photo.height);
  // Full height is tried first. A 3000x4000 photo on 2560x1440 gives panels of 1080x1440; with the
  // gap they span 2170 and fit.
  std::uint32_t pw = rounded_size(height * sw / sh);
  std::uint32_t ph = height;
  // Too wide for the monitor, so the width decides: on 1440x1080 each panel gets (1440 - 10) / 2 =
  // 715 columns and 953 rows. The sum is in 64 bits so that large sizes cannot wrap, and the test
  // for widths up to the gap keeps the subtraction from wrapping.
  if (std::uint64_t{raw_width} < 2 * std::uint64_t{pw} + kPanelGap) {
    pw = std::max<std::uint32_t>((width > kPanelGap ? width - kPanelGap : 0) / 2, 1);
    ph = std::min(height, rounded_size(pw * sh / sw));
  }
  DecodedImage background = render_background(photo, source, width, height, tool);
  const DecodedImage colour = resized_rgba(photo, pw, ph);
  // Copied from the scaled panel, so the photo is resampled once and both panels match in size.
  DecodedImage grey = colour;
  to_grey(grey);
  const std::int64_t span = 2 * std::int64_t{pw} + kPanelGap;
  const std::int64_t x0 = std::max<std::int64_t>((std::int64_t{width} - span) / 2, 0);
  const std::int64_t y0 = std::max<std::int64_t>((std::int64_t{height} - ph) / 2, 0);
  composite_over(background, colour, x0, y0);
  composite_over(background, grey, x0 + pw + kPanelGap, y0);
  return background;
}

}  // namespace

// Settles every mode on one that can be composed. UltraWideContainBlur keeps its name for the log,
// though compose_decoded draws it like PreserveContainBlur.
FitMode composed_fit_mode(FitMode mode) {
  switch (mode) {
    case FitMode::SafeCover:
    case FitMode::UltraWideContainBlur:
    case FitMode::PortraitDualMonoColor:
      return mode;
    default:
      return FitMode::PreserveContainBlur;
  }
}

// Works from the metadata's size, with a missing side counted as 1, so it can run before any
// decoding. Outside SafeCover the logged loss is what a cover would have cut, and the foreground
// is one photo fitted whole, also for the two panels.
std::string render_diagnostics_line(const MonitorSummary& monitor, FitMode mode,
                                    const PhotoMetadata& analysis) {
  mode = composed_fit_mode(mode);
  const std::uint32_t tw = at_least_one(monitor.width);
  const std::uint32_t th = at_least_one(monitor.height);
  const double ta = double(tw) / th;
  const std::uint32_t swi = at_least_one(analysis.width.value_or(0));
  const std::uint32_t shi = at_least_one(analysis.height.value_or(0));
  const double sw = swi;
  const double sh = shi;
  const double contain = std::min(tw / sw, th / sh);
  const Cover cover = cover_of(sw, sh, ta);
  bool fallback = false;
  double scale = contain;
  if (mode == FitMode::SafeCover) {
    fallback = !cover.allowed;
    // The larger ratio fills the target and may overshoot it: 3900x2160 on 1920x1080 scales by 0.5
    // to 1950x1080, and the negative offset is then logged as 0.
    scale = fallback ? contain : std::max(tw / sw, th / sh);
  }
  const std::uint32_t fw = rounded_size(sw * scale);
  const std::uint32_t fh = rounded_size(sh * scale);
  const std::int64_t ox = std::max<std::int64_t>((std::int64_t{tw} - fw) / 2, 0);
  const std::int64_t oy = std::max<std::int64_t>((std::int64_t{th} - fh) / 2, 0);
  const double loss = fallback ? 0.0 : cover.loss;
  const bool blur = mode == FitMode::SafeCover ? fallback : true;
  return fmt::format(
      "wallpaper_stage=render_diagnostics monitor_type={} source={}x{} target={}x{} mode={} "
      "scale={:.6f} foreground={}x{}+{}+{} crop_loss={:.6f} blur_background={} "
      "fallback_applied={}",
      monitor_type(tw, th), swi, shi, tw, th, fit_mode_name(mode), scale, fw, fh, ox, oy, loss,
      blur, fallback);
}

// Finds the weighted centre of interest on a thumbnail whose longer side is 180, as fractions of
// width and height. Edges, colour, middling brightness and skin tones add weight, and distance
// from a point slightly above the middle takes some away.
FocusPoint smart_crop_center(const DecodedImage& photo) {
  const double sw = at_least_one(photo.width);
  const double sh = at_least_one(photo.height);
  const double factor = std::min(180 / sw, 180 / sh);
  const DecodedImage thumb =
      resized_rgba(photo, rounded_size(sw * factor), rounded_size(sh * factor));
  const std::uint32_t w = at_least_one(thumb.width);
  const std::uint32_t h = at_least_one(thumb.height);
  const auto* px = reinterpret_cast<const std::uint8_t*>(thumb.pixels.data());
  const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
    return px + (std::size_t{y} * w + x) * 4;
  };
  double total = 0;
  double sum_x = 0;
  double sum_y = 0;
  for (std::uint32_t y = 0; y < thumb.height; ++y) {
    for (std::uint32_t x = 0; x < thumb.width; ++x) {
      const std::uint8_t* p = pixel(x, y);
      const double r = p[0];
      const double g = p[1];
      const double b = p[2];
      const double high = std::max({r, g, b});
      const double low = std::min({r, g, b});
      // Saturation, mapped to 0.25 to 0.70. The constant part gives even a flat black pixel some
      // weight, so a featureless photo still has a centre.
      const double c = high > 0 ? (high - low) / high * 0.45 + 0.25 : 0.25;
      const auto mean_delta = [&](const std::uint8_t* q) {
        return (std::abs(q[0] - r) + std::abs(q[1] - g) + std::abs(q[2] - b)) / 3;
      };
      // In the last column and row the neighbour is the pixel itself, which counts as no edge and
      // avoids reading past the buffer.
      const std::uint8_t* right = pixel(std::min(x + 1, thumb.width - 1), y);
      const std::uint8_t* below = pixel(x, std::min(y + 1, thumb.height - 1));
      const double e = std::clamp((mean_delta(right) + mean_delta(below)) * 0.5 / 255, 0.0, 1.0);
      const double l =
          std::min(std::abs((0.2126 * r + 0.7152 * g + 0.0722 * b) / 255 - 0.55) / 0.55, 1.0);
      const bool skin = b > 20 && g > 35 && r > 80 && r > 1.04 * g && r > 1.18 * b && r - b > 18;
      // Skin dominates on purpose of the sum: the other terms together reach at most 0.65 + 0.3 +
      // 0.7 = 1.65.
      const double k = skin ? 2.6 : 0;
      const double position = std::clamp(
          1 - std::abs(double(x) / w - 0.5) * 0.7 - std::abs(double(y) / h - 0.42) * 0.45, 0.45,
          1.0);
      const double weight = (e * 0.65 + (1 - l) * 0.3 + c + k) * position;
      total += weight;
      sum_x += x * weight;
      sum_y += y * weight;
    }
  }
  // Guards the divisions below when no pixel added weight.
  if (total <= 2.220446049250313e-16) return FocusPoint{};
  // The limits keep a strong detail at the border from dragging the crop all the way there.
  return FocusPoint{std::clamp(sum_x / total / w, 0.2, 0.8),
                    std::clamp(sum_y / total / h, 0.18, 0.72)};
}

DecodedImage compose_decoded(const DecodedImage& photo, const std::filesystem::path& source,
                             const MonitorSummary& monitor, FitMode mode,
                             const BackgroundTool& tool) {
  const std::uint32_t width = at_least_one(monitor.width);
  const std::uint32_t height = at_least_one(monitor.height);
  switch (composed_fit_mode(mode)) {
    case FitMode::SafeCover:
      return compose_safe_cover(photo, source, width, height, tool);
    case FitMode::PortraitDualMonoColor:
      // The monitor's own width goes along beside the raised one, since the test whether the
      // panels fit uses it unraised.
      return compose_dual_panels(photo, source, monitor.width, width, height, tool);
    default:
      return render_preserve_blur(photo, source, width, height, tool);
  }
}

Result<std::unique_ptr<RowSource>, DecodeError> compose_fit_mode(
    const AppDataDirs& dirs, const Clock& clock, const MonitorSummary& monitor, FitMode mode,
    const PhotoMetadata& analysis, const std::filesystem::path& source,
    const BackgroundTool& tool) {
  return compose_fit_mode([&](std::string_view line) { append_wallpaper_log(dirs, clock, line); },
                          monitor, mode, analysis, source, tool);
}

Result<std::unique_ptr<RowSource>, DecodeError> compose_fit_mode(
    const WallpaperLog& log, const MonitorSummary& monitor, FitMode mode,
    const PhotoMetadata& analysis, const std::filesystem::path& source, const BackgroundTool& tool,
    unsigned decode_threads) {
  // Logged before the photo is opened, so the line is there even when decoding fails.
  log(render_diagnostics_line(monitor, mode, analysis));
  const FitMode composed = composed_fit_mode(mode);
  // The blurred modes skip the full decode below, which the other two need for cropping and
  // resampling.
  if (composed != FitMode::SafeCover && composed != FitMode::PortraitDualMonoColor) {
    auto render = TRY(render_preserve_blur_file(
        source, at_least_one(monitor.width), at_least_one(monitor.height), tool, decode_threads));
    return std::make_unique<PreserveBlurRender>(std::move(render));
  }
  auto decoded = TRY(decode_image_file_on(source, decode_threads));
  return std::make_unique<ImageRows>(compose_decoded(decoded, source, monitor, mode, tool));
}

// Follows the branches of compose_fit_mode, so a new way of composing needs its own figure here.
// For a 6000x4000 photo on 3840x2160, a frame is about 33 MB and the photo 96 MB: a cover counts
// about 354 MB, the blurred form of a wholly decoded file about 225 MB.
std::size_t composition_peak_bytes(const std::filesystem::path& source,
                                   const PhotoMetadata& analysis, const MonitorSummary& monitor,
                                   FitMode mode) {
  const std::uint32_t width = at_least_one(monitor.width);
  const std::uint32_t height = at_least_one(monitor.height);
  // A photo of unknown size counts as a large camera's.
  const PixelSize full =
      analysis.width && analysis.height && *analysis.width > 0 && *analysis.height > 0
          ? PixelSize{*analysis.width, *analysis.height}
          : PixelSize{6000, 4000};
  const std::size_t frame = std::size_t{width} * height * 4;
  const std::size_t photo = std::size_t{full.width} * full.height * 4;
  const FitMode composed = composed_fit_mode(mode);
  if (composed == FitMode::SafeCover || composed == FitMode::PortraitDualMonoColor) {
    // The whole photo decoded, made RGBA and resampled, beside the picture.
    return 3 * photo + 2 * frame;
  }
  switch (reduced_decode_of(source)) {
    case ReducedDecode::JpegStrips:
      // Strips of the photo and of the fitted photo, the fill and the
      // encoder's rows: measured at about 1.4 bytes a monitor pixel, and a
      // little for the decoder.
      return std::size_t{width} * height * 2 + (std::size_t{1} << 20);
    case ReducedDecode::WholeJpeg: {
      const PixelSize decoded = preserve_blur_decode_size(full, width, height);
      const unsigned eighths = jpeg_eighths_for(full, decoded);
      // Each side is rounded up to whole pixels, at three bytes a pixel: 6001 columns at 4 eighths
      // count as 3001.
      const std::size_t reduced = ((std::size_t{full.width} * eighths + 7) / 8) *
                                  ((std::size_t{full.height} * eighths + 7) / 8) * 3;
      // Decoded, then turned upright into a second buffer.
      return 2 * reduced + frame;
    }
    case ReducedDecode::WholeFile:
      break;
  }
  // Whole at full size; HEIC's decoder holds its own planes beside the result.
  return 2 * photo + frame;
}

}  // namespace tovanel
