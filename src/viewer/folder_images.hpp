#pragma once
// The pictures beside a file, for stepping through its folder.
#include <string>
#include <vector>

namespace tovanel {

// Sorts by the text with ASCII A-Z folded to a-z, byte by byte; a prefix comes
// first and texts equal after folding keep their order.
void sort_paths_folded(std::vector<std::string>& paths);

// The viewable regular files (links followed) in the folder of `path`, not in
// its subfolders, as folder + "/" + name in bytes, sorted with
// sort_paths_folded. Just `path` when it has no folder part, the folder cannot
// be listed or holds no such file.
std::vector<std::string> list_folder_images(const std::string& path);

}  // namespace tovanel
