#pragma once
// Folders of this computer as photo groups: adding one (its rows, its cover,
// its place in the state), rescanning it, removing it, and the thumbnails its
// photos get in the background.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "common/command_error.hpp"
#include "common/result.hpp"
#include "common/worker_pool.hpp"
#include "core/app_context.hpp"
#include "model/payload.hpp"
#include "storage/data_dirs.hpp"

namespace tovanel {

inline constexpr std::string_view kDefaultFolderEmoji = "\xf0\x9f\x93\x81";  // 📁

inline constexpr const char* kFolderInvalidOrInaccessible = "FOLDER_INVALID_OR_INACCESSIBLE";
inline constexpr const char* kFolderLocalGroupInsertFailed = "FOLDER_LOCAL_GROUP_INSERT_FAILED";
inline constexpr const char* kFolderLocalPhotosInsertFailed = "FOLDER_LOCAL_PHOTOS_INSERT_FAILED";
inline constexpr const char* kFolderGroupPathLoadFailed = "FOLDER_GROUP_PATH_LOAD_FAILED";
inline constexpr const char* kFolderNotLocalGroup = "FOLDER_NOT_LOCAL_GROUP";
inline constexpr const char* kFolderNotExistsOrMoved = "FOLDER_NOT_EXISTS_OR_MOVED";
inline constexpr const char* kFolderLocalPhotosUpdateFailed = "FOLDER_LOCAL_PHOTOS_UPDATE_FAILED";
inline constexpr const char* kFolderGroupPhotoCountUpdateFailed =
    "FOLDER_GROUP_PHOTO_COUNT_UPDATE_FAILED";
inline constexpr const char* kFolderLocalGroupDeleteFailed = "FOLDER_LOCAL_GROUP_DELETE_FAILED";

using LocalGroupResult = Result<GroupSummary, CommandError>;

// Registers `folder_path` (its bytes kept exactly as given; stored and shown
// as its path text) as a local group of the stored user: the group row, one photo row per image
// file, the first file's thumbnail as the cover, the record put into the in-memory state and
// announced. The other thumbnails follow in the background. A state lock that
// failed earlier leaves the state alone and announces nothing.
LocalGroupResult add_local_folder_group(AppContext& app, const std::string& folder_path,
                                        std::string_view emoji);

// The command's worker: the add of the folder the page's path text names, with
// the default emoji.
LocalGroupResult add_local_folder_group_task(AppContext& app, std::string folder_path);

// Starts, without waiting, the thumbnails of the group's photos; once any was
// made, the state is announced once more. The handle may be dropped.
JoinHandle<std::monostate> local_group_thumbnail_task(AppContext& app, std::string user_id,
                                                      std::string group_id);

// Makes the thumbnail of every photo of the group whose thumbnail is still
// its original (or missing), stores it and announces it with
// "thumbnail-ready"; the number made. Failures skip the photo silently.
std::uint32_t make_local_group_thumbnails(const AppDataDirs& dirs, std::string_view user_id,
                                          std::string_view group_id, AppContext& app);

// Rescans the group's stored folder and replaces its photo rows and count;
// the number of files found. Nothing else changes, in memory or on disk.
Result<std::uint32_t, CommandError> refresh_local_folder_group(AppContext& app,
                                                               std::string group_id);

// Deletes the group row and the photo rows no selection names, then takes
// the group out of the in-memory list and enabled groups. Needs no user.
Result<void, CommandError> remove_local_folder_group(AppContext& app, std::string group_id);

CommandError local_photos_update_error(std::string_view error);
CommandError group_photo_count_update_error(std::string_view error);

// The add command's reply: the group record as a JSON object.
std::string local_group_reply(const GroupSummary& group);

}  // namespace tovanel
