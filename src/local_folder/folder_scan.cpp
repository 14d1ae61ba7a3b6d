/*
 * Collects the picture files below a folder and gives each path an id of its own. The walk goes
 * depth first through a lister supplied by the caller, sharing one result list and one set of
 * visited folders across the recursion. The paths are sorted only after the walk, so the order in
 * which a folder lists its entries does not decide the outcome. Ids are then handed out in two
 * passes, the second for paths whose first id was already taken.
 */
#include "local_folder/folder_scan.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>
#include <system_error>
#include <unordered_set>

#include "common/unicode_case.hpp"
#include "common/utf8_text.hpp"
#include "imaging/picture_extensions.hpp"
#include "local_folder/local_ids.hpp"

namespace tovanel {

namespace {

namespace fs = std::filesystem;

// unique_ptr skips its deleter for null, so a failed opendir never reaches closedir.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// Uses the type the listing already carries, which saves a stat for plain files and folders; links
// and unknown types are settled later by the walk.
FolderEntry::Type type_of(unsigned char d_type) {
  switch (d_type) {
    case DT_DIR:
      return FolderEntry::Type::Directory;
    case DT_REG:
      return FolderEntry::Type::RegularFile;
    case DT_LNK:
      return FolderEntry::Type::Link;
    case DT_UNKNOWN:
      return FolderEntry::Type::Unknown;
    default:
      return FolderEntry::Type::Other;
  }
}

// What a link or an entry of unknown type is, links followed.
FolderEntry::Type looked_up_type(const std::string& path) {
  struct stat info {};
  // A link whose target is gone fails here and becomes Other, which the walk passes over.
  if (::stat(path.c_str(), &info) != 0) return FolderEntry::Type::Other;
  if (S_ISDIR(info.st_mode)) return FolderEntry::Type::Directory;
  if (S_ISREG(info.st_mode)) return FolderEntry::Type::RegularFile;
  return FolderEntry::Type::Other;
}

std::string join(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}

// Links are resolved, so one folder reached by two routes has one key. If that fails, the path as
// spelled serves as the key.
std::string visit_key(const std::string& folder) {
  std::error_code error;
  const fs::path canonical = fs::canonical(folder, error);
  return error ? folder : canonical.native();
}

// The components of `path` in order, empty ones skipped.
std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> out;
  // A leading slash is a component of its own: "/a//b" gives "/", "a" and "b".
  if (path.starts_with('/')) out.push_back(path.substr(0, 1));
  std::size_t at = path.starts_with('/') ? 1 : 0;
  while (at < path.size()) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    if (end > at) out.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// Byte order per component: "Trip" before "Trip 2", "B.jpg" before "a.jpg".
bool path_less(std::string_view a, std::string_view b) {
  // Comparing whole strings would put "Trip 2/a.jpg" before "Trip/a.jpg", because a space sorts
  // before a slash.
  const auto left = path_components(a);
  const auto right = path_components(b);
  return std::ranges::lexicographical_compare(left, right);
}

}  // namespace

std::optional<std::vector<FolderEntry>> list_folder(const std::string& folder) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return std::nullopt;
  std::vector<FolderEntry> entries;
  // An entry that cannot be read ends the listing with what came before it.
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    // Following ".." would lead the walk out of the folder it was given.
    if (name == "." || name == "..") continue;
    entries.push_back({std::string(name), type_of(entry->d_type)});
  }
  return entries;
}

bool has_local_image_extension(std::string_view name) {
  return has_picture_extension(std::filesystem::path(name), kLocalFolderPictureExtensions);
}

void walk_folder_images(const std::string& folder, std::vector<std::string>& result,
                        std::set<std::string>& visited, const FolderLister& lister) {
  // Marked before its entries are read, so a link back to a folder above ends here instead of
  // recursing forever.
  if (!visited.insert(visit_key(folder)).second) return;
  const auto entries = lister(folder);
  // A folder that cannot be listed is skipped without a report; the rest of the walk goes on.
  if (!entries) return;
  for (const FolderEntry& entry : *entries) {
    const std::string path = join(folder, entry.name);
    FolderEntry::Type type = entry.type;
    if (type == FolderEntry::Type::Link || type == FolderEntry::Type::Unknown) {
      type = looked_up_type(path);
    }
    if (type == FolderEntry::Type::Directory) {
      walk_folder_images(path, result, visited, lister);
    } else if (type == FolderEntry::Type::RegularFile && has_local_image_extension(entry.name)) {
      result.push_back(path);
    }
  }
}

std::vector<std::string> scan_folder_images(const std::string& folder, const FolderLister& lister) {
  std::vector<std::string> result;
  std::set<std::string> visited;
  walk_folder_images(folder, result, visited, lister);
  std::ranges::stable_sort(result, path_less);
  return result;
}

std::vector<LocalPhotoEntry> build_local_photo_entries(const std::vector<std::string>& paths,
                                                       std::string_view group_id,
                                                       std::string_view folder) {
  std::vector<LocalPhotoEntry> entries;
  entries.reserve(paths.size());
  std::unordered_set<std::string> taken;
  std::vector<std::size_t> twins;
  for (const std::string& path : paths) {
    std::string id = local_photo_id(group_id, folder, path);
    if (!taken.insert(id).second) {
      // The index of the entry added just below, which keeps its place in the order with an empty
      // id for now.
      twins.push_back(entries.size());
      id.clear();
    }
    entries.push_back({std::move(id), path});
  }
  // Every first id is taken before any twin's is made, so no twin can take
  // the id a later path has by its own name.
  for (const std::size_t twin : twins) {
    LocalPhotoEntry& entry = entries[twin];
    // If attempt 0 gives a taken id, attempt 1 is tried, and so on. The loop ends only because the
    // attempt number leads to a free id at some point.
    for (unsigned attempt = 0; entry.photo_id.empty(); ++attempt) {
      std::string id = local_twin_photo_id(group_id, folder, entry.path.native(), attempt);
      if (taken.insert(id).second) entry.photo_id = std::move(id);
    }
  }
  return entries;
}

}  // namespace tovanel
