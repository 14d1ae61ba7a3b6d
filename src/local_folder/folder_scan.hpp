#pragma once
// The image files below a local folder, in a fixed order, and the photo
// entries made from them.
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "storage/db/group_records.hpp"

namespace tovanel {

// One name in a folder listing, with the type the listing gave; links and
// unknown types are looked up (links followed) before they are used.
struct FolderEntry {
  enum class Type { Directory, RegularFile, Link, Unknown, Other };
  std::string name;
  Type type = Type::Unknown;
};

// The names of one folder, in the order the listing yields them; none when
// the folder cannot be listed.
using FolderLister = std::function<std::optional<std::vector<FolderEntry>>(const std::string&)>;

// The system's listing, with the entry types it reports.
std::optional<std::vector<FolderEntry>> list_folder(const std::string& folder);

// jpg, jpeg, png, webp, heic or heif after ASCII lower-casing; a name whose
// only point is its first character has no extension.
bool has_local_image_extension(std::string_view name);

// Every image file below `folder`, links followed, each folder walked once
// (by its resolved path), sorted component by component in byte order. Each
// path is `folder` as given joined with the names below it, in bytes: a name
// that is not UTF-8 is listed as it is.
std::vector<std::string> scan_folder_images(const std::string& folder,
                                            const FolderLister& lister = list_folder);

// One depth-first step of the scan: appends the image files of `folder`
// unless its resolved path is in `visited`.
void walk_folder_images(const std::string& folder, std::vector<std::string>& result,
                        std::set<std::string>& visited, const FolderLister& lister = list_folder);

// One entry per path in order, with its photo id. Paths that would share an
// id (names that differ only in letter case, or only in bytes that are not
// UTF-8) are all kept: the first in order has the id of its name, each later
// one the twin id of its exact bytes, the next attempt when that is taken.
std::vector<LocalPhotoEntry> build_local_photo_entries(const std::vector<std::string>& paths,
                                                       std::string_view group_id,
                                                       std::string_view folder);

}  // namespace tovanel
