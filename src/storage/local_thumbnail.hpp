#pragma once
// The one thumbnail writer: the file in a group's "thumbnails" folder that
// stands for a photo whose full-size picture is on this computer.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "storage/data_dirs.hpp"

namespace tovanel {

// users/<user>/groups/<group>/thumbnails/<photo>.jpg, the ids sanitised; the
// group's folders are created on the way.
Result<std::filesystem::path, std::string> thumbnail_file_path(const AppDataDirs& dirs,
                                                               std::string_view user_id,
                                                               std::string_view group_id,
                                                               std::string_view photo_id);

// Decodes `source`, fits it within 512 x 512 and writes it to `target` as a
// baseline JFIF JPEG of quality 82 without chroma subsampling. The file is
// written under a temporary 0600 name beside `target` and renamed into place,
// so `target` is either its old self or the whole new thumbnail.
Result<void, std::string> write_thumbnail_file(const std::filesystem::path& source,
                                               const std::filesystem::path& target);

// The thumbnail of one photo of a group from its full-size file; the written
// path as text (not UTF-8 parts replaced by U+FFFD), or none on any failure.
std::optional<std::string> make_local_thumbnail(const AppDataDirs& dirs, std::string_view user_id,
                                                std::string_view group_id,
                                                std::string_view photo_id,
                                                const std::filesystem::path& source);

}  // namespace tovanel
