#pragma once
// The copies of our pictures that a desktop's own settings name. Each gets a
// new name: desktops reload only when the value they hold changes.
#include <expected>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tovanel {

// `prefix` + a random id + the image's extension in `folder` (made if
// missing), written beside and renamed into place; the absolute path.
Result<std::filesystem::path, std::string> copy_for_desktop(const std::filesystem::path& image,
                                                            const std::filesystem::path& folder,
                                                            std::string_view prefix);

// Removes the files of `folder` whose names start with `prefix` and whose
// absolute path is not in
// `keep`.
void remove_other_copies(const std::filesystem::path& folder, std::string_view prefix,
                         const std::set<std::string>& keep);

}  // namespace tovanel
