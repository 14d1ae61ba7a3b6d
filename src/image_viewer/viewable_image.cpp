/*
 * Cuts the extension from the last path component, folds it to lower case and looks it up in a
 * fixed table, without opening the file.
 */
#include "image_viewer/viewable_image.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace tovanel {

bool is_viewable_image(const std::filesystem::path& path) {
  static constexpr std::array<std::string_view, 11> kExtensions = {
      "jpg", "jpeg", "png", "webp", "bmp", "gif", "tif", "tiff", "ico", "heic", "heif"};
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  // A dot at index 0 starts a hidden name, so ".png" is refused while "a.PNG" goes on as "png";
  // "a." leaves an empty extension, which matches nothing.
  if (dot == std::string::npos || dot == 0) return false;
  std::string extension = name.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

}  // namespace tovanel
