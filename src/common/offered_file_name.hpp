#pragma once
// The names save dialogs offer, taken from the file a save comes from.
#include <filesystem>
#include <string>

namespace tovanel {

// The last component of `path` less its last dot and what follows; a name
// whose only dot leads it, or without a dot, is its own stem. "image" when
// the path has no last component or the stem is not UTF-8.
std::string offered_file_stem(const std::filesystem::path& path);

}  // namespace tovanel
