#pragma once
// The starter gallery's download: for each chosen category a search, up to
// ten pictures saved with their credits, every attempt announced, and the
// category folders that hold pictures registered as local folder groups.
#include <chrono>
#include <expected>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_error.hpp"
#include "common/http_client.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"
#include "gallery/gallery_random.hpp"
#include "model/bootstrap_payload.hpp"

namespace tovanel {

inline constexpr const char* kGalleryFolderCreateFailed = "GALLERY_FOLDER_CREATE_FAILED";
inline constexpr const char* kGalleryDownloadClientInitFailed =
    "GALLERY_DOWNLOAD_CLIENT_INIT_FAILED";
inline constexpr const char* kGallerySearchNoResults = "GALLERY_SEARCH_NO_RESULTS";
inline constexpr const char* kGalleryCategoryRegisterFailed = "GALLERY_CATEGORY_REGISTER_FAILED";

// Spaces the searches out, so the service is not asked in a burst.
inline constexpr std::chrono::milliseconds kGallerySearchPause{1100};
inline constexpr std::uint32_t kGalleryImagesPerCommand = 30;
inline constexpr std::uint32_t kGalleryImagesPerCategory = 10;
inline constexpr std::size_t kGalleryAttemptsPerCategory = 20;

// What the download reaches outside itself; tests script all of it.
struct GalleryDownloadServices {
  std::string api_base;
  std::function<void(std::chrono::milliseconds)> sleep;
  GalleryRandom& random;
  std::ostream& log;  // the "[gallery] " lines
  // Tests' servers run on this machine; the service's are https.
  LocalAccess local_access = LocalAccess::Never;
};

Result<BootstrapPayload, CommandError> download_and_register_gallery_with(
    AppContext& app, const std::vector<std::string>& category_ids, const std::string& folder_path,
    const GalleryDownloadServices& services);

// The command: the service's own address, real pauses, chance seeded by the
// operating system, lines to the standard error stream.
Result<BootstrapPayload, CommandError> download_and_register_gallery(
    AppContext& app, std::vector<std::string> category_ids, std::string folder_path);

}  // namespace tovanel
