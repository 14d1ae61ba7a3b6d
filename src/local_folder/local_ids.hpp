#pragma once
// Ids of local folder groups and their photos, made from the paths alone, so
// adding a folder again or rescanning it finds the same rows and selections.
#include <optional>
#include <string>
#include <string_view>

namespace tovanel {

// "local-" and 16 hex digits of the SHA-256 of the lower-cased path text
// (the path itself when it is UTF-8, else its file: URI), taken exactly as
// given: a trailing "/" makes another id.
std::string local_group_id(std::string_view folder_path);

// The group id, "-" and 16 hex digits of the SHA-256 of the group id, "/"
// and the lower-cased path of the file below the folder (the whole file path
// when it does not lie below it). Letter case aside, the same file below the
// same folder keeps its id.
std::string local_photo_id(std::string_view group_id, std::string_view folder_path,
                           std::string_view file_path);

// The id of a file whose photo id another file below the folder already has
// (a case twin): the group id, "-" and 16 hex digits of the SHA-256 of the
// group id, a NUL, the exact bytes of the path below the folder and, from the
// second attempt on, a NUL and the attempt's number. No photo id's hashed text
// holds a NUL, so the two kinds never hash the same text.
std::string local_twin_photo_id(std::string_view group_id, std::string_view folder_path,
                                std::string_view file_path, unsigned attempt);

// The part of `file_path` after the components of `folder_path`, compared
// component by component; none when the file does not lie below the folder.
std::optional<std::string_view> path_below_folder(std::string_view folder_path,
                                                  std::string_view file_path);

}  // namespace tovanel
