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

#include "common/http_client.hpp"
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

// The command's worker: `photo_id` only shows in two log lines.
std::expected<WallpaperResult, std::string> run_immediate_wallpaper_job(
    AppContext& app, std::optional<std::string> photo_id);

// Under the job lock: the candidates, the job, then the lock screen. The
// skipped images on success.
std::expected<std::vector<std::string>, std::string> select_wallpaper_candidates(
    AppContext& app, std::optional<std::string> photo_id);

std::expected<void, std::string> set_wallpaper_job(
    AppContext& app, const AppDataDirs& dirs, std::string_view user_id, HttpClient& client,
    const std::vector<PhotoItem>& candidates, const std::vector<std::string>& enabled_group_ids,
    std::vector<std::string>& skipped);

// The page command.
std::expected<WallpaperResult, std::string> set_wallpaper(AppContext& app,
                                                          std::optional<std::string> photo_id);

}  // namespace tovanel
