#pragma once
// The downloaded gallery categories as the saved wallpaper selection.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_error.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"
#include "model/bootstrap_payload.hpp"

namespace tovanel {

inline constexpr const char* kGalleryApplyLoadPhotosFailed = "GALLERY_APPLY_LOAD_PHOTOS_FAILED";
inline constexpr const char* kGalleryApplySaveSelectedFailed = "GALLERY_APPLY_SAVE_SELECTED_FAILED";

// Photos selected over all categories of one request together.
inline constexpr std::size_t kGallerySelectionBudget = 20;

// "GALLERY_APPLY_SAVE_SELECTED_FAILED" with the cause as `error`.
CommandError gallery_apply_save_error(std::string_view cause);

// For each requested category in order (a repeated id again) whose folder
// below `folder_path` holds gallery images, replaces the selection of its
// local group with its first photo ids while the budget lasts, and with none
// once it is spent. Replies with the state as it was, also announced. A
// failure keeps the selections saved before it and announces nothing.
Result<BootstrapPayload, CommandError> apply_gallery_as_wallpaper(
    AppContext& app, std::string folder_path, std::vector<std::string> category_ids);

// The same over any manifest text.
Result<BootstrapPayload, CommandError> apply_gallery_manifest_as_wallpaper(
    AppContext& app, std::string_view manifest, const std::string& folder_path,
    const std::vector<std::string>& category_ids);

}  // namespace tovanel
