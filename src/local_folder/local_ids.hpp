#pragma once
// Ids of local folder groups and their photos, made from the paths alone, so
// adding a folder again or rescanning it finds the same rows and selections.
#include <optional>
#include <string>
#include <string_view>

namespace tovanel {

// "local-" and 16 hex digits of the SHA-256 of the lower-cased path text,
// taken exactly as given: a trailing "/" makes another id.
std::string local_group_id(std::string_view folder_path);

// The group id, "-" and 16 hex digits of the SHA-256 of the group id, "/"
// and the lower-cased path of the file below the folder (the whole file path
// when it does not lie below it). Letter case aside, the same file below the
// same folder keeps its id.
std::string local_photo_id(std::string_view group_id, std::string_view folder_path,
                           std::string_view file_path);

// The part of `file_path` after the components of `folder_path`, compared
// component by component; none when the file does not lie below the folder.
std::optional<std::string_view> path_below_folder(std::string_view folder_path,
                                                  std::string_view file_path);

}  // namespace tovanel
