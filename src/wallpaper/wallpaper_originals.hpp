#pragma once
// Turning a wallpaper job's candidate photos into files on this machine:
// local files first, then downloads of the originals that are missing.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/command_error.hpp"
#include "common/http_client.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"
#include "model/payload.hpp"
#include "storage/data_dirs.hpp"
#include "wallpaper/photo_scoring.hpp"
#include "wallpaper/wallpaper_work_limits.hpp"

namespace tovanel {

inline constexpr const char* kWallpaperStoreConfigMissing = "WALLPAPER_WASABI_CONFIG_MISSING";
inline constexpr const char* kWallpaperOriginalDownloadFailed =
    "WALLPAPER_ORIGINAL_DOWNLOAD_FAILED";
inline constexpr const char* kWallpaperOriginalPersistFailed = "WALLPAPER_ORIGINAL_PERSIST_FAILED";

// A usable photo: its analysis, the candidate's record as it was selected
// (not updated by a download) and the local file it stands for.
using ResolvedPhotoAsset = ScoredPhoto;

// No usable local file, and no download tried or possible.
struct ResolveDeferred {};
struct ResolveFailed {
  std::string message;
};
using ResolveOutcome = std::variant<ResolvedPhotoAsset, ResolveDeferred, ResolveFailed>;

// The photo's original: the local one while it exists, else downloaded into
// the group's originals folder and recorded on the photo's row.
Result<std::filesystem::path, CommandError> download_wallpaper_original(AppContext& app,
                                                                        HttpClient& client,
                                                                        const AppDataDirs& dirs,
                                                                        std::string_view user_id,
                                                                        const PhotoItem& photo);

// A HEIC or HEIF file analysed here decodes on up to `decode_threads` threads
// (decode_image_file_on).
ResolveOutcome resolve_wallpaper_asset(AppContext& app, const AppDataDirs& dirs,
                                       std::string_view user_id, HttpClient& client,
                                       const PhotoItem& photo, bool allow_download,
                                       unsigned decode_threads = 0);

// In candidate order, each photo id once. What is left out goes to `skipped`
// and, with the reason, one "[wallpaper] " line to standard error. The local
// files that need an analysis are analysed several at once, within `limits`.
std::vector<ResolvedPhotoAsset> resolve_wallpaper_assets(
    AppContext& app, const AppDataDirs& dirs, std::string_view user_id, HttpClient& client,
    const std::vector<PhotoItem>& candidates, std::vector<std::string>& skipped,
    TaskLimits limits = wallpaper_work_limits());

}  // namespace tovanel
