#include "viewer/viewable.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <system_error>

#include "common/unicode_case.hpp"

namespace tovanel {

bool is_viewable_image(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string extension = ascii_lower(name.substr(dot + 1));
  static constexpr std::array<std::string_view, 11> kViewable = {
      "jpg", "jpeg", "png", "webp", "bmp", "gif", "tif", "tiff", "ico", "heic", "heif"};
  return std::find(kViewable.begin(), kViewable.end(), extension) != kViewable.end();
}

bool is_viewable_image_file(const std::filesystem::path& path) {
  std::error_code error;
  return is_viewable_image(path) && std::filesystem::is_regular_file(path, error);
}

}  // namespace tovanel
