#pragma once
// Deleting a folder with everything below it, without ever following a
// symbolic link: a link inside the tree is removed as a link, and what it
// points to stays.
#include <expected>
#include <filesystem>
#include <string>

#include "common/result.hpp"

namespace tovanel {

// Removes `path` and, when it is a folder, everything below it. A missing
// `path` is no error; a link at `path` itself is removed, not followed. On
// failure, what was deleted stays deleted and the error names the entry.
Result<void, std::string> remove_tree(const std::filesystem::path& path);

}  // namespace tovanel
