/*
 * Lists a picture's neighbours in a fixed order for stepping through them. The answer is never
 * empty: each early way out returns the asked path alone. A full listing need not contain that
 * path, since entries are filtered by type and name.
 */
#include "viewer/folder_images.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "viewer/viewable.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

unsigned char folded(char c) {
  // Unsigned, so bytes from 0x80 sort after ASCII whatever the sign of char; "B.png" compares as
  // "b.png" and follows "a.png".
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

bool folded_less(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return folded(x) < folded(y); });
}

}  // namespace

void sort_paths_folded(std::vector<std::string>& paths) {
  std::stable_sort(paths.begin(), paths.end(), folded_less);
}

std::vector<std::string> list_folder_images(const std::string& path) {
  const fs::path file(path);
  const fs::path folder = file.parent_path();
  // A root or a bare name has no folder to list.
  if (!file.has_relative_path() || folder.empty()) return {path};

  std::vector<std::string> found;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return {path};
  const fs::directory_iterator end;
  while (entries != end) {
    const fs::path candidate = folder / entries->path().filename();
    // An entry that cannot be examined, or a link to nothing, is skipped and the listing goes on.
    std::error_code status_error;
    if (fs::is_regular_file(candidate, status_error) && is_viewable_image(candidate)) {
      found.push_back(candidate.native());
    }
    // A listing that breaks off keeps what it has read so far.
    if (entries.increment(error); error) break;
  }
  if (found.empty()) return {path};
  sort_paths_folded(found);
  return found;
}

}  // namespace tovanel
