#include "imaging/image_decoding.hpp"

#include <algorithm>
#include <cstring>

#include "common/json_text.hpp"
#include "common/unicode_case.hpp"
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
  return ascii_lower(std::move(extension));
}

std::optional<std::uint16_t> exif_orientation(const ExifAttributes& attributes) {
  const ExifValue* value = attributes.find(ExifDirectory::Primary, exif_tag::kOrientation);
  if (value == nullptr) return std::nullopt;
  const auto* shorts = std::get_if<ExifShorts>(value);
  if (shorts != nullptr && !shorts->values.empty()) return shorts->values.front();
  return 1;
}

namespace {

// 2 to 4 move pixels within their buffer; the quarter turns of 5 to 8 change
// the row length, so they write a second buffer of the same size.
bool turns_into_new_buffer(std::uint16_t orientation) {
  return orientation >= 5 && orientation <= 8;
}

void swap_pixels(std::byte* a, std::byte* b, size_t bpp) {
  std::swap_ranges(a, a + bpp, b);
}

// Orientations 2 (mirror left to right), 3 (180 degrees) and 4 (mirror top to bottom).
void mirror_in_place(DecodedImage& image, std::uint16_t orientation) {
  const size_t bpp = bytes_per_pixel(image.layout);
  const size_t w = image.width;
  const size_t h = image.height;
  std::byte* p = image.pixels.data();
  if (orientation == 4) {
    for (size_t y = 0; y < h / 2; ++y) {
      std::swap_ranges(p + y * w * bpp, p + (y + 1) * w * bpp, p + (h - 1 - y) * w * bpp);
    }
  } else if (orientation == 3) {
    // Turning by 180 degrees reverses the order of all pixels.
    const size_t n = w * h;
    for (size_t i = 0; i < n / 2; ++i) swap_pixels(p + i * bpp, p + (n - 1 - i) * bpp, bpp);
  } else {
    for (size_t y = 0; y < h; ++y) {
      std::byte* row = p + y * w * bpp;
      for (size_t x = 0; x < w / 2; ++x) swap_pixels(row + x * bpp, row + (w - 1 - x) * bpp, bpp);
    }
  }
}

// The orientation step's field; none when the file has no usable EXIF block.
std::optional<std::uint16_t> orientation_of(const std::filesystem::path& path) {
  const auto attributes = read_exif_attributes(path);
  if (!attributes) return std::nullopt;
  return exif_orientation(*attributes);
}

}  // namespace

DecodedImage apply_exif_orientation(DecodedImage image, std::uint16_t orientation) {
  if (orientation < 2 || orientation > 8) return image;
  if (!turns_into_new_buffer(orientation)) {
    mirror_in_place(image, orientation);
    return image;
  }
  const std::uint32_t w = image.width;
  const std::uint32_t h = image.height;
  const size_t bpp = bytes_per_pixel(image.layout);
  // Destination of source pixel (x, y) of a w x h image in the h x w result,
  // composed from the quarter turns and mirrors: 5 = rotate 90 then mirror,
  // 7 = rotate 270 then mirror.
  const auto destination = [&](std::uint32_t x,
                               std::uint32_t y) -> std::pair<std::uint32_t, std::uint32_t> {
    switch (orientation) {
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
      std::memcpy(turned.data() + (size_t{dy} * h + dx) * bpp, row + size_t{x} * bpp, bpp);
    }
  }
  image.width = h;
  image.height = w;
  image.pixels = std::move(turned);
  return image;
}

bool heif_file_name(const std::filesystem::path& path) {
  const auto extension = image_file_extension(path);
  return extension == "heic" || extension == "heif";
}

Result<DecodedImage, DecodeError> decode_image_file(const std::filesystem::path& path) {
  return decode_image_file_on(path, 0);
}

Result<DecodedImage, DecodeError> decode_image_file_on(const std::filesystem::path& path,
                                                       unsigned threads) {
  const auto extension = image_file_extension(path);
  if (extension == "heic" || extension == "heif") return decode_heic(path, threads);

  // Read first: a quarter turn needs a second buffer, which the decoder's
  // memory limit must count before it decodes anything.
  const auto orientation = orientation_of(path);
  const bool turns = orientation && turns_into_new_buffer(*orientation);
  auto image = decode_general_image(
      path, extension ? general_format_from_extension(*extension) : std::nullopt, turns ? 2 : 1);
  if (!image || !orientation) return image;
  return apply_exif_orientation(std::move(*image), *orientation);
}

}  // namespace tovanel
