#pragma once
#include <filesystem>

namespace tovanel {

// True when the file name's extension (after its last dot; a leading dot alone
// does not make one) is one of jpg, jpeg, png, webp, bmp, gif, tif, tiff, ico,
// heic, heif, ASCII case ignored. Looks at the name only.
bool is_viewable_image(const std::filesystem::path& path);

// An existing regular file (links followed) with a viewable name.
bool is_viewable_image_file(const std::filesystem::path& path);

}  // namespace tovanel
