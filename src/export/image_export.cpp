#include "export/image_export.hpp"

#include <algorithm>
#include <cmath>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "export/replacing_write.hpp"
#include "imaging/image_decoding.hpp"
#include "imaging/image_encoders.hpp"
#include "imaging/jfif_encoder.hpp"
#include "imaging/lanczos_resize.hpp"
#include "imaging/pixel_conversion.hpp"
#include "imaging/png_encoder.hpp"
#include "imaging/scaled_decode.hpp"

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

// The picture an export writes, made a region at a time from the decoded one
// as the encoder reads it: turned by the rotation and in the encoder's layout.
class TurnedPicture final : public StripPicture {
 public:
  TurnedPicture(const DecodedImage& source, unsigned rotation, PixelLayout layout)
      : source_(source), rotation_(rotation), layout_(layout) {}

  std::uint32_t width() const override { return quarter() ? source_.height : source_.width; }
  std::uint32_t height() const override { return quarter() ? source_.width : source_.height; }
  PixelLayout layout() const override { return layout_; }

  void fill(std::uint32_t left, std::uint32_t top, std::uint32_t width, std::uint32_t height,
            std::uint8_t* out, std::size_t stride) const override {
    const std::size_t w = source_.width;
    const std::size_t h = source_.height;
    for (std::uint32_t row = 0; row < height; ++row, out += stride) {
      const std::size_t y = top + row;
      // The source pixel of (left, y) and the step to the next one across.
      std::size_t first = y * w + left;
      std::ptrdiff_t step = 1;
      if (rotation_ == 90) {
        first = (h - 1 - left) * w + y;
        step = -static_cast<std::ptrdiff_t>(w);
      } else if (rotation_ == 180) {
        first = (h - 1 - y) * w + (w - 1 - left);
        step = -1;
      } else if (rotation_ == 270) {
        first = left * w + (w - 1 - y);
        step = static_cast<std::ptrdiff_t>(w);
      }
      convert_pixel_run(source_, first, step, width, layout_, out);
    }
  }

 private:
  bool quarter() const { return rotation_ == 90 || rotation_ == 270; }

  const DecodedImage& source_;
  unsigned rotation_;
  PixelLayout layout_;
};

// The layout each encoder takes: PNG and TIFF the decoded one, WebP its 8-bit
// form, JPEG 8-bit RGB.
PixelLayout encoder_layout(PixelLayout decoded, ExportEncoding encoding) {
  switch (encoding) {
    case ExportEncoding::Png:
    case ExportEncoding::Tiff:
      return decoded;
    case ExportEncoding::Webp:
      return eight_bit_layout(channel_count(decoded));
    case ExportEncoding::Jpeg:
      break;
  }
  return PixelLayout::Rgb8;
}

// Encodes `image` turned by `rotation`, read a strip at a time: neither the
// turn nor the change of layout makes a second picture.
Result<void, std::string> encode(const DecodedImage& image, unsigned rotation,
                                 ExportEncoding encoding, std::uint8_t quality, int fd) {
  const PixelLayout layout = encoder_layout(image.layout, encoding);
  if (rotation == 0 && layout == image.layout) {
    // The decoded pixels themselves.
    switch (encoding) {
      case ExportEncoding::Png:
        return write_png(image, fd);
      case ExportEncoding::Tiff:
        return write_tiff(image, fd);
      case ExportEncoding::Webp:
        return write_webp_lossless(image, fd);
      case ExportEncoding::Jpeg:
        return write_jpeg(image, jpeg_quality(quality), fd);
    }
  }
  const TurnedPicture picture(image, rotation, layout);
  switch (encoding) {
    case ExportEncoding::Png:
      return write_png(picture, fd);
    case ExportEncoding::Tiff:
      return write_tiff(picture, fd);
    case ExportEncoding::Webp:
      return write_webp_lossless(picture, fd);
    case ExportEncoding::Jpeg:
      break;
  }
  return write_jpeg(picture, jpeg_quality(quality), fd);
}

// A JPEG upright as stored, written unturned at its own size as a JPEG, PNG
// or TIFF, goes from the decoder to the encoder a strip at a time, so only
// strips of it are ever held. WebP's encoder takes its picture whole, so it
// is not among them. None when the photo is not such a JPEG (or its header is
// damaged: the whole decode then says why).
std::optional<Result<void, std::string>> write_streamed(const std::filesystem::path& input,
                                                        const std::filesystem::path& output,
                                                        ExportEncoding encoding,
                                                        const ExportConfig& config) {
  if (encoding == ExportEncoding::Webp) return std::nullopt;
  const WantedSize whole = [](PixelSize full) { return full; };
  auto opened = open_jpeg_strips_at_least(input, whole, JpegScales::Eighths);
  if (!opened || !*opened) return std::nullopt;
  StripReader& reader = ***opened;
  // The rows come in the layout the whole decode gives, which PNG and TIFF
  // keep; JPEG takes RGB only.
  if ((encoding == ExportEncoding::Jpeg && reader.layout() != PixelLayout::Rgb8) ||
      export_target_size({reader.width(), reader.height()}, config.resize)) {
    return std::nullopt;
  }
  ReaderRows rows(reader);
  return write_replacing(output, [&](int fd) -> Result<void, std::string> {
    switch (encoding) {
      case ExportEncoding::Png:
        return write_png(rows, fd);
      case ExportEncoding::Tiff:
        return write_tiff(rows, fd);
      case ExportEncoding::Webp:
      case ExportEncoding::Jpeg:
        break;
    }
    TRY(write_jfif_jpeg(rows, JfifSettings{jpeg_quality(config.quality)}, fd));
    return {};
  });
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

Result<void, std::string> write_exported_image(const std::filesystem::path& input,
                                               const std::filesystem::path& output,
                                               ExportEncoding encoding,
                                               const ExportConfig& config) {
  unsigned rotation = normalized_rotation(config.rotate_degrees);
  if (rotation != 90 && rotation != 180 && rotation != 270) rotation = 0;
  if (rotation == 0) {
    if (auto streamed = write_streamed(input, output, encoding, config)) {
      return std::move(*streamed);
    }
  }
  auto decoded = decode_image_file(input);
  if (!decoded) return std::unexpected(std::move(decoded.error().message));
  DecodedImage image = std::move(*decoded);
  const bool quarter = rotation == 90 || rotation == 270;
  const PixelSize turned =
      quarter ? PixelSize{image.height, image.width} : PixelSize{image.width, image.height};
  if (const auto size = export_target_size(turned, config.resize)) {
    // The resampler reads the turned picture whole.
    image = rotate_for_export(std::move(image), rotation);
    rotation = 0;
    auto resized = TRY(resize_lanczos3(image, size->width, size->height));
    image = std::move(resized);
  }
  return write_replacing(
      output, [&](int fd) { return encode(image, rotation, encoding, config.quality, fd); });
}

}  // namespace tovanel
