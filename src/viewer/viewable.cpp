/*
 * Tests names against the viewer's extension list; the file variant touches the disk only for
 * names that pass, and a path it cannot examine counts as no file.
 */
#include "viewer/viewable.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <system_error>

#include "common/unicode_case.hpp"
#include "imaging/picture_extensions.hpp"

namespace tovanel {

bool is_viewable_image(const std::filesystem::path& path) {
  return has_picture_extension(path, kViewerPictureExtensions);
}

bool is_viewable_image_file(const std::filesystem::path& path) {
  std::error_code error;
  return is_viewable_image(path) && std::filesystem::is_regular_file(path, error);
}

}  // namespace tovanel
