#include "imaging/png_encoder.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "common/unique_fd.hpp"
#include "common/utf8_text.hpp"
#include "imaging/vips_handles.hpp"
#include "imaging/vips_runtime.hpp"

namespace tovanel {

namespace {

using VipsTargetPtr = std::unique_ptr<VipsTarget, GObjectUnref>;

std::string vips_failure(std::string_view step) {
  std::string cause = take_vips_error();
  if (cause.empty()) cause = "the encoder reported an error";
  return std::string(step) + ": " + cause;
}

}  // namespace

std::expected<void, std::string> write_png(const DecodedImage& image, int fd) {
  const PixelLayout layout = image.layout;
  if (layout == PixelLayout::Rgb32F || layout == PixelLayout::Rgba32F) {
    return std::unexpected(std::string("PNG cannot hold floating-point samples"));
  }
  const std::uint64_t expected_bytes =
      std::uint64_t{image.width} * image.height * bytes_per_pixel(layout);
  if (image.width == 0 || image.height == 0 || image.pixels.size() != expected_bytes) {
    return std::unexpected(std::string("the image's pixels do not match its size"));
  }
  if (auto started = ensure_vips_started(); !started) return std::unexpected(started.error());

  const bool sixteen = bytes_per_channel(layout) == 2;
  const int bands = static_cast<int>(channel_count(layout));
  // Wraps the pixels without copying them; the image must not outlive `image`.
  VipsImagePtr pixels(vips_image_new_from_memory(
      image.pixels.data(), image.pixels.size(), static_cast<int>(image.width),
      static_cast<int>(image.height), bands, sixteen ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR));
  if (!pixels) return std::unexpected(vips_failure("failed to prepare the PNG image"));
  // The saver picks its bit depth from the interpretation.
  const bool gray = bands <= 2;
  pixels->Type = sixteen ? (gray ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_RGB16)
                         : (gray ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB);

  VipsTargetPtr target(vips_target_new_to_descriptor(fd));
  if (!target) return std::unexpected(vips_failure("failed to open the PNG output"));
  if (vips_pngsave_target(pixels.get(), target.get(), nullptr) != 0 ||
      vips_target_end(target.get()) != 0) {
    return std::unexpected(vips_failure("failed to write PNG"));
  }
  return {};
}

std::expected<void, std::string> write_png_file(const DecodedImage& image,
                                                const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) return std::unexpected(utf8_lossy(path.native()) + ": " + std::strerror(errno));
  if (auto written = write_png(image, fd.get()); !written) return written;
  if (::close(fd.release()) != 0) {
    return std::unexpected(utf8_lossy(path.native()) + ": " + std::strerror(errno));
  }
  return {};
}

}  // namespace tovanel
