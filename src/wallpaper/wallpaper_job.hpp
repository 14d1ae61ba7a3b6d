#pragma once
// The wallpaper job behind `set_wallpaper`: the rotation stopped, the saved
// selection gathered, its photos made local, planned and applied (or one photo
// for the whole desktop when no monitor is reported), the new state announced,
// the lock screen following, the rotation restarted.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_error.hpp"
#include "common/http_client.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"
#include "model/bootstrap_payload.hpp"
#include "model/payload.hpp"
#include "storage/data_dirs.hpp"
#include "wallpaper/wallpaper_engine.hpp"

namespace tovanel {

inline constexpr const char* kWallpaperDownloadClientFailed =
    "WALLPAPER_DOWNLOAD_CLIENT_INIT_FAILED";
inline constexpr const char* kWallpaperUserNotSignedIn = "WALLPAPER_USER_NOT_SIGNED_IN";
inline constexpr const char* kWallpaperPhotosLoadFailed = "WALLPAPER_PHOTOS_LOAD_FAILED";
inline constexpr const char* kWallpaperDeviceIdFailed = "WALLPAPER_DEVICE_ID_FAILED";
inline constexpr const char* kWallpaperNoSavedSelected = "WALLPAPER_NO_SAVED_SELECTED";
inline constexpr const char* kWallpaperFileNotExists = "WALLPAPER_FILE_NOT_EXISTS";
inline constexpr std::string_view kWallpaperStateUpdateFailed = "failed to update wallpaper state";
inline constexpr std::chrono::seconds kWallpaperDownloadTimeout{20};

// The page command: the rotation stopped, apply_saved_selection under the job
// lock, the rotation restarted. `photo_id` only shows in two log lines.
Result<WallpaperResult, CommandError> set_wallpaper(AppContext& app,
                                                    std::optional<std::string> photo_id);

// The steps that open every wallpaper run, each failing with its own code:
// the data folders, the signed-in user (with the state read to find them),
// this installation's device id.
Result<AppDataDirs, CommandError> wallpaper_data_dirs(AppContext& app);
struct WallpaperUser {
  BootstrapPayload snapshot;
  std::string user_id;
};
Result<WallpaperUser, CommandError> signed_in_wallpaper_user(AppContext& app);
Result<std::string, CommandError> wallpaper_device_id(AppContext& app, const AppDataDirs& dirs);

// Who runs a job over the saved selection, as its log lines name it
// ("manual" for the page's command), and where it takes up the rotation.
struct SavedSelectionRun {
  std::string_view source = "manual";
  StoredRotation rotation = StoredRotation::SamePhotosAndMonitors;
};

// The saved selection made into wallpapers, then the lock screen following.
// The skipped images on success. The caller holds the job lock.
Result<std::vector<std::string>, CommandError> apply_saved_selection(AppContext& app,
                                                                     SavedSelectionRun run = {});

// What a job over the saved selection works on.
struct SavedSelectionJob {
  const AppDataDirs& dirs;
  std::string_view user_id;
  HttpClient& client;  // one for the whole job, so its downloads share connections
  std::string device_id;
  std::vector<PhotoItem> candidates;
  std::vector<std::string> enabled_group_ids;
  SavedSelectionRun run{};
};

// The candidates' originals made local, planned and rendered per monitor and
// applied (one photo for the whole desktop when no monitor is reported), the
// result recorded and announced.
Result<void, CommandError> apply_wallpapers(AppContext& app, const SavedSelectionJob& job,
                                            std::vector<std::string>& skipped);

}  // namespace tovanel
