#include "imaging/image_decoding.hpp"

#include <cstring>

#include "common/json_text.hpp"
#include "imaging/exif_reader.hpp"
#include "imaging/general_decoder.hpp"
#include "imaging/heic_decoder.hpp"

namespace tovanel {

std::optional<std::string> image_file_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string extension = name.substr(dot + 1);
  if (!is_valid_utf8(extension)) return std::nullopt;
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

std::optional<std::uint16_t> exif_orientation(const ExifAttributes& attributes) {
  const ExifValue* value = attributes.find(ExifDirectory::Primary, exif_tag::kOrientation);
  if (value == nullptr) return std::nullopt;
  const auto* shorts = std::get_if<ExifShorts>(value);
  if (shorts != nullptr && !shorts->values.empty()) return shorts->values.front();
  return 1;
}

DecodedImage apply_exif_orientation(DecodedImage image, std::uint16_t orientation) {
  if (orientation < 2 || orientation > 8) return image;
  const std::uint32_t w = image.width;
  const std::uint32_t h = image.height;
  const size_t bpp = bytes_per_pixel(image.layout);
  const bool swaps = orientation >= 5;
  const std::uint32_t out_w = swaps ? h : w;
  const std::uint32_t out_h = swaps ? w : h;
  // Destination of source pixel (x, y) for each orientation, composed from the
  // quarter turns and mirrors: 5 = rotate 90 then mirror, 7 = rotate 270 then mirror.
  const auto destination = [&](std::uint32_t x,
                               std::uint32_t y) -> std::pair<std::uint32_t, std::uint32_t> {
    switch (orientation) {
      case 2:
        return {w - 1 - x, y};
      case 3:
        return {w - 1 - x, h - 1 - y};
      case 4:
        return {x, h - 1 - y};
      case 5:
        return {y, x};
      case 6:
        return {h - 1 - y, x};
      case 7:
        return {h - 1 - y, w - 1 - x};
      default:
        return {y, w - 1 - x};  // 8
    }
  };
  PixelBuffer turned(image.pixels.size());
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::byte* row = image.pixels.data() + size_t{y} * w * bpp;
    for (std::uint32_t x = 0; x < w; ++x) {
      const auto [dx, dy] = destination(x, y);
      std::memcpy(turned.data() + (size_t{dy} * out_w + dx) * bpp, row + size_t{x} * bpp, bpp);
    }
  }
  image.width = out_w;
  image.height = out_h;
  image.pixels = std::move(turned);
  return image;
}

std::expected<DecodedImage, DecodeError> decode_image_file(const std::filesystem::path& path) {
  const auto extension = image_file_extension(path);
  if (extension == "heic" || extension == "heif") return decode_heic(path);

  auto image = decode_general_image(
      path, extension ? general_format_from_extension(*extension) : std::nullopt);
  if (!image) return image;
  const auto attributes = read_exif_attributes(path);
  if (!attributes) return image;
  const auto orientation = exif_orientation(*attributes);
  if (!orientation) return image;
  return apply_exif_orientation(std::move(*image), *orientation);
}

}  // namespace tovanel
