#pragma once
#include <filesystem>

namespace tovanel {

// True when the file name's extension (after its last dot; a name whose only
// dot leads has none), lower-cased, is jpg, jpeg, png, webp, bmp, gif, tif,
// tiff, ico, heic or heif. Looks at the name only.
bool is_viewable_image(const std::filesystem::path& path);

}  // namespace tovanel
