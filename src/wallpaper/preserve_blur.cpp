#include "wallpaper/preserve_blur.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/block_shrink.hpp"
#include "imaging/lanczos_resize.hpp"
#include "imaging/pixel_conversion.hpp"
#include "imaging/vips_handles.hpp"
#include "imaging/vips_pixels.hpp"
#include "imaging/vips_runtime.hpp"
#include "wallpaper/background_tint.hpp"

namespace tovanel {

namespace {

constexpr std::uint32_t kWorkWidth = 960;
constexpr std::uint32_t kWorkHeight = 540;

std::uint32_t rounded_side(double value) {
  const double r = std::round(value);
  if (!(r >= 1)) return 1;
  if (r > 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(r);
}

// The photo's size covering the 960 x 540 working image, the aspect kept.
PixelSize working_cover(std::uint32_t width, std::uint32_t height) {
  const double sw = std::max<std::uint32_t>(width, 1);
  const double sh = std::max<std::uint32_t>(height, 1);
  const double factor = std::max(kWorkWidth / sw, kWorkHeight / sh);
  return {std::max(rounded_side(sw * factor), kWorkWidth),
          std::max(rounded_side(sh * factor), kWorkHeight)};
}

DecodedImage blank_rgba(std::uint32_t width, std::uint32_t height) {
  DecodedImage image;
  image.width = width;
  image.height = height;
  image.layout = PixelLayout::Rgba8;
  image.pixels.assign(std::size_t{width} * height * 4, std::byte{0});
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = std::byte{255};
  return image;
}

// The photo as 8-bit RGB or RGBA, copied only when it is in another layout.
const DecodedImage& eight_bit(const DecodedImage& photo, DecodedImage& converted) {
  if (photo.layout == PixelLayout::Rgb8 || photo.layout == PixelLayout::Rgba8) return photo;
  converted = to_rgba8(photo);
  return converted;
}

VipsImagePtr adopt(VipsImage* image) {
  return VipsImagePtr(image);
}

std::expected<DecodedImage, std::string> vips_background(const DecodedImage& photo,
                                                         std::uint32_t width, std::uint32_t height,
                                                         std::uint32_t sigma) {
  DecodedImage converted;
  const DecodedImage& source = eight_bit(photo, converted);
  auto wrapped = wrap_pixels(source, "background");
  if (!wrapped) return std::unexpected(wrapped.error());
  const double sw = std::max<std::uint32_t>(source.width, 1);
  const double sh = std::max<std::uint32_t>(source.height, 1);
  const auto [cw, ch] = working_cover(source.width, source.height);

  VipsImage* out = nullptr;
  // A block average first, leaving the Triangle filter at least a halving:
  // far cheaper on a large photo, and the blur hides the difference. It runs
  // on every core over the photo in memory.
  const int block = static_cast<int>(std::min(sw / cw, sh / ch) / 2);
  DecodedImage shrunk_pixels;
  VipsImagePtr shrunk;
  VipsImage* resize_from = wrapped->get();
  if (block >= 2) {
    auto made = shrink_by_blocks(source, static_cast<std::uint32_t>(block));
    if (!made) return std::unexpected("background shrink: " + made.error());
    shrunk_pixels = std::move(*made);
    auto shrunk_wrapped = wrap_pixels(shrunk_pixels, "background");
    if (!shrunk_wrapped) return std::unexpected(shrunk_wrapped.error());
    shrunk = std::move(*shrunk_wrapped);
    resize_from = shrunk.get();
  }
  const double fw = vips_image_get_width(resize_from);
  const double fh = vips_image_get_height(resize_from);
  if (vips_resize(resize_from, &out, cw / fw, "vscale", ch / fh, "kernel", VIPS_KERNEL_LINEAR,
                  "gap", 0.0, nullptr) != 0) {
    return std::unexpected(vips_failure("background resize"));
  }
  VipsImagePtr covered = adopt(out);
  const int left = static_cast<int>((vips_image_get_width(covered.get()) - kWorkWidth) / 2);
  const int top = static_cast<int>((vips_image_get_height(covered.get()) - kWorkHeight) / 2);
  if (vips_extract_area(covered.get(), &out, std::max(left, 0), std::max(top, 0), kWorkWidth,
                        kWorkHeight, nullptr) != 0) {
    return std::unexpected(vips_failure("background crop"));
  }
  // Each stage after this one reaches far into the one before it (the blur's
  // radius, the stretch's fourfold), so the small working image is made once
  // in memory rather than again for every tile.
  VipsImagePtr cropped = adopt(vips_image_copy_memory(out));
  g_object_unref(out);
  if (!cropped) return std::unexpected(vips_failure("background working image"));
  if (vips_gaussblur(cropped.get(), &out, static_cast<double>(sigma), "precision",
                     VIPS_PRECISION_APPROXIMATE, nullptr) != 0) {
    return std::unexpected(vips_failure("background blur"));
  }
  VipsImagePtr blurred = adopt(out);
  if (vips_image_get_bands(blurred.get()) == 3) {
    if (vips_bandjoin_const1(blurred.get(), &out, 255.0, nullptr) != 0) {
      return std::unexpected(vips_failure("background alpha"));
    }
    blurred = adopt(out);
  }
  if (vips_cast_uchar(blurred.get(), &out, nullptr) != 0) {
    return std::unexpected(vips_failure("background cast"));
  }
  VipsImagePtr bytes = adopt(out);
  std::size_t size = 0;
  void* memory = vips_image_write_to_memory(bytes.get(), &size);
  if (memory == nullptr) return std::unexpected(vips_failure("background pixels"));
  DecodedImage working;
  working.width = kWorkWidth;
  working.height = kWorkHeight;
  working.layout = PixelLayout::Rgba8;
  const auto* first = static_cast<const std::byte*>(memory);
  working.pixels.assign(first, first + size);
  g_free(memory);
  if (vips_image_get_bands(bytes.get()) != 4 ||
      working.pixels.size() != std::size_t{kWorkWidth} * kWorkHeight * 4) {
    return std::unexpected(std::string("background came out at the wrong size"));
  }
  // The stretch writes the whole monitor-sized picture: the project's
  // resampler fills the result on every core, with no copy after it.
  return resize_catmull_rom(working, width, height);
}

// The photo resampled with Lanczos3 to exactly `width` x `height` on
// libvips's threads; the project's single-threaded resampler when that fails.
std::expected<DecodedImage, std::string> fitted_photo(const DecodedImage& source,
                                                      std::uint32_t width, std::uint32_t height) {
  if (source.width == width && source.height == height)
    return resize_lanczos3(source, width, height);
  auto wrapped = wrap_pixels(source, "foreground");
  if (wrapped) {
    VipsImage* out = nullptr;
    if (vips_resize(wrapped->get(), &out, double(width) / source.width, "vscale",
                    double(height) / source.height, "kernel", VIPS_KERNEL_LANCZOS3, "gap", 0.0,
                    nullptr) == 0) {
      VipsImagePtr resized = adopt(out);
      if (vips_image_get_width(resized.get()) == static_cast<int>(width) &&
          vips_image_get_height(resized.get()) == static_cast<int>(height) &&
          vips_cast_uchar(resized.get(), &out, nullptr) == 0) {
        VipsImagePtr bytes = adopt(out);
        std::size_t size = 0;
        void* memory = vips_image_write_to_memory(bytes.get(), &size);
        const std::size_t wanted = std::size_t{width} * height * bytes_per_pixel(source.layout);
        if (memory != nullptr && size == wanted) {
          DecodedImage result;
          result.width = width;
          result.height = height;
          result.layout = source.layout;
          result.pixels.resize(size);
          std::memcpy(result.pixels.data(), memory, size);
          g_free(memory);
          return result;
        }
        g_free(memory);
      }
    }
    (void)take_vips_error();
  }
  return resize_lanczos3(source, width, height);
}

}  // namespace

std::uint32_t blur_sigma_for(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t side = std::max(width, height);
  if (side >= 3840) return 36;
  if (side >= 2560) return 28;
  return 22;
}

DecodedImage render_blur_background(const DecodedImage& photo, std::uint32_t width,
                                    std::uint32_t height) {
  width = std::max<std::uint32_t>(width, 1);
  height = std::max<std::uint32_t>(height, 1);
  auto made = vips_background(photo, width, height, blur_sigma_for(width, height));
  DecodedImage background = made ? std::move(*made) : blank_rgba(width, height);
  apply_background_tint(background);
  return background;
}

FitPlacement contain_placement(std::uint32_t width, std::uint32_t height,
                               std::uint32_t target_width, std::uint32_t target_height) {
  const double sw = std::max<std::uint32_t>(width, 1);
  const double sh = std::max<std::uint32_t>(height, 1);
  const double scale = std::min(target_width / sw, target_height / sh);
  FitPlacement placement;
  placement.width = rounded_side(sw * scale);
  placement.height = rounded_side(sh * scale);
  placement.left = placement.width < target_width ? (target_width - placement.width) / 2 : 0;
  placement.top = placement.height < target_height ? (target_height - placement.height) / 2 : 0;
  return placement;
}

DecodedImage render_background(const DecodedImage& photo, const std::filesystem::path& source,
                               std::uint32_t width, std::uint32_t height,
                               const BackgroundTool& tool) {
  if (tool) {
    auto made = tool(source, width, height, blur_sigma_for(width, height));
    if (made && made->width == width && made->height == height &&
        made->layout == PixelLayout::Rgba8) {
      return std::move(*made);
    }
  }
  return render_blur_background(photo, width, height);
}

PixelSize preserve_blur_decode_size(PixelSize full, std::uint32_t width, std::uint32_t height) {
  const FitPlacement fit =
      contain_placement(full.width, full.height, std::max(width, 1u), std::max(height, 1u));
  const PixelSize cover = working_cover(full.width, full.height);
  return {std::max(fit.width, cover.width), std::max(fit.height, cover.height)};
}

DecodedImage render_preserve_blur(const DecodedImage& photo, const std::filesystem::path& source,
                                  std::uint32_t width, std::uint32_t height,
                                  const BackgroundTool& tool) {
  return render_preserve_blur_reduced(photo, {photo.width, photo.height}, source, width, height,
                                      tool);
}

DecodedImage render_preserve_blur_reduced(const DecodedImage& photo, PixelSize full,
                                          const std::filesystem::path& source, std::uint32_t width,
                                          std::uint32_t height, const BackgroundTool& tool) {
  DecodedImage background = render_background(photo, source, width, height, tool);
  const FitPlacement fit =
      contain_placement(full.width, full.height, background.width, background.height);
  DecodedImage converted;
  const DecodedImage& source8 = eight_bit(photo, converted);
  auto scaled = fitted_photo(source8, fit.width, fit.height);
  if (!scaled) return background;
  // RGB and RGBA are laid over as they are; grey needs its channels spread.
  const DecodedImage foreground =
      scaled->layout == PixelLayout::Rgba8 || scaled->layout == PixelLayout::Rgb8
          ? std::move(*scaled)
          : to_rgba8(*scaled);
  composite_over(background, foreground, fit.left, fit.top);
  return background;
}

}  // namespace tovanel
