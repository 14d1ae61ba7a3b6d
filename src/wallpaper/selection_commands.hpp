#pragma once
// The page commands around the wallpaper photo selection and its files: the
// ordered selection of one group, the renders of photos taken out of it, and
// the data folder opened in the file manager. They answer null on success,
// leave the in-memory state alone and send no event.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/command_error.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"

namespace tovanel {

inline constexpr const char* kSelectedPhotosSaveFailed = "SETTINGS_SELECTED_PHOTOS_SAVE_FAILED";
inline constexpr const char* kWallpaperStateClearFailed = "SETTINGS_WALLPAPER_STATE_CLEAR_FAILED";
inline constexpr const char* kCacheFolderOpenFailed = "CACHE_FOLDER_OPEN_FAILED";

// The ids trimmed, blanks dropped, each once (the first wins), in order.
std::vector<std::string> kept_photo_ids(const std::vector<std::string>& photo_ids);

// Stores the group's selection in the given order. A selection of two or more
// photos is made smaller only with `allow_shrink`; a missing flag is false.
Result<void, CommandError> save_group_selected_photos(AppContext& app, std::string group_id,
                                                      std::vector<std::string> photo_ids_in_order,
                                                      std::optional<bool> allow_shrink);

// Deletes the user's rendered-image rows of the photos on every device, then
// their files. Only a regular file inside the wallpaper folder is deleted: a
// path from the database could name any file.
Result<void, CommandError> clear_wallpaper_state(AppContext& app,
                                                 std::vector<std::string> photo_ids);

// Opens the data root with the desktop's file manager, without waiting for it.
Result<void, CommandError> open_cache_folder(AppContext& app);

// Whether `file` is a regular file (not a link) somewhere below `folder`.
bool is_regular_file_inside(const std::filesystem::path& file, const std::filesystem::path& folder);

}  // namespace tovanel
