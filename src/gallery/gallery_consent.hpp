#pragma once
// The gallery offer's two small commands: recording that it was answered,
// and the folder the gallery goes to when the user picks none.
#include <expected>
#include <string>

#include "common/command_error.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"
#include "model/bootstrap_payload.hpp"

namespace tovanel {

inline constexpr const char* kGalleryLicenseSaveFailed = "GALLERY_LICENSE_SAVE_FAILED";

// Sets `galleryLicenseAccepted` in memory, stores the settings of the stored
// user and announces the state. A failed save keeps the flag in memory and
// announces nothing.
Result<BootstrapPayload, CommandError> accept_gallery_license(AppContext& app);

// The path text of the user's pictures folder (user_pictures_folder), where
// the gallery's "Tovanel Gallery" folder goes; the root of the data tree,
// made on the way, only when there is no home folder to find it in.
Result<std::string, CommandError> gallery_default_folder(AppContext& app);

}  // namespace tovanel
