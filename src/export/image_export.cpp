#include "export/image_export.hpp"

#include <algorithm>
#include <cmath>

#include "export/replacing_write.hpp"
#include "imaging/image_decoding.hpp"
#include "imaging/image_encoders.hpp"
#include "imaging/lanczos_resize.hpp"
#include "imaging/pixel_conversion.hpp"
#include "imaging/png_encoder.hpp"

namespace tovanel {

namespace {

// The EXIF orientations that turn a picture by a quarter turn clockwise, a
// half turn and a quarter turn counter-clockwise.
constexpr std::uint16_t kTurnClockwise = 6;
constexpr std::uint16_t kTurnHalf = 3;
constexpr std::uint16_t kTurnCounterClockwise = 8;

std::uint32_t scaled_side(std::uint32_t side, double factor) {
  const double scaled = std::round(side * factor);
  return static_cast<std::uint32_t>(std::clamp(scaled, 1.0, 4294967295.0));
}

std::expected<void, std::string> encode(const DecodedImage& image, ExportEncoding encoding,
                                        std::uint8_t quality, int fd) {
  switch (encoding) {
    case ExportEncoding::Png:
      return write_png(image, fd);
    case ExportEncoding::Tiff:
      return write_tiff(image, fd);
    case ExportEncoding::Webp:
      return write_webp_lossless(narrow_to_8_bits(image), fd);
    case ExportEncoding::Jpeg:
      break;
  }
  return write_jpeg(to_rgb8(image), jpeg_quality(quality), fd);
}

}  // namespace

unsigned normalized_rotation(std::int32_t degrees) {
  const std::int64_t r = std::int64_t{degrees} % 360;
  return static_cast<unsigned>(r < 0 ? r + 360 : r);
}

DecodedImage rotate_for_export(DecodedImage image, unsigned rotation) {
  switch (rotation) {
    case 90:
      return apply_exif_orientation(std::move(image), kTurnClockwise);
    case 180:
      return apply_exif_orientation(std::move(image), kTurnHalf);
    case 270:
      return apply_exif_orientation(std::move(image), kTurnCounterClockwise);
    default:
      return image;
  }
}

std::optional<PixelSize> export_target_size(PixelSize current,
                                            const std::optional<ResizeSpec>& resize) {
  if (!resize || resize->width == 0 || resize->height == 0) return std::nullopt;
  if (resize->width == current.width && resize->height == current.height) return std::nullopt;
  if (!resize->keep_aspect) return PixelSize{resize->width, resize->height};
  const double factor = std::min(static_cast<double>(resize->width) / current.width,
                                 static_cast<double>(resize->height) / current.height);
  const PixelSize fitted{scaled_side(current.width, factor), scaled_side(current.height, factor)};
  if (fitted == current) return std::nullopt;
  return fitted;
}

int jpeg_quality(std::uint8_t quality) {
  if (quality == 0) return 1;
  return std::min<int>(quality, 100);
}

std::expected<void, std::string> write_exported_image(const std::filesystem::path& input,
                                                      const std::filesystem::path& output,
                                                      ExportEncoding encoding,
                                                      const ExportConfig& config) {
  auto decoded = decode_image_file(input);
  if (!decoded) return std::unexpected(std::move(decoded.error().message));
  DecodedImage image =
      rotate_for_export(std::move(*decoded), normalized_rotation(config.rotate_degrees));
  if (const auto size = export_target_size({image.width, image.height}, config.resize)) {
    auto resized = resize_lanczos3(image, size->width, size->height);
    if (!resized) return std::unexpected(std::move(resized.error()));
    image = std::move(*resized);
  }
  return write_replacing(output,
                         [&](int fd) { return encode(image, encoding, config.quality, fd); });
}

}  // namespace tovanel
