/*
 * Compares an extension with a feature's list by exact match, so it must already be in lower case:
 * "JPG" does not match "jpg".
 */
#include "imaging/picture_extensions.hpp"

#include <algorithm>

#include "imaging/image_decoding.hpp"

namespace tovanel {

bool is_picture_extension(std::string_view lower_extension,
                          std::span<const std::string_view> extensions) {
  return std::ranges::find(extensions, lower_extension) != extensions.end();
}

bool has_picture_extension(const std::filesystem::path& path,
                           std::span<const std::string_view> extensions) {
  const auto extension = image_file_extension(path);
  // When image_file_extension gives nothing, the answer is false.
  return extension && is_picture_extension(*extension, extensions);
}

}  // namespace tovanel
