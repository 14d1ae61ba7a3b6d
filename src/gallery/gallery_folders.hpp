#pragma once
// Where the starter gallery lives on disk, shared by its download and by its
// use as the wallpaper selection: the categories a request names, the root
// and category folders, the image test, and the state copy both reply with.
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_error.hpp"
#include "common/result.hpp"
#include "core/app_state.hpp"
#include "gallery/gallery_presets.hpp"
#include "model/bootstrap_payload.hpp"

namespace tovanel {

inline constexpr std::string_view kGalleryRootName = "Tovanel Gallery";
// The name earlier versions gave the gallery folder.
inline constexpr std::string_view kLegacyGalleryRootName = "Myrtel Gallery";

// For each id in order, the first category whose id is byte for byte equal;
// ids that name none are skipped, a repeated id selects its category again.
std::vector<GalleryCategory> select_gallery_categories(std::span<const std::string> ids,
                                                       std::span<const GalleryCategory> categories);

// Every character other than an ASCII letter, digit, "-", "." or "_" as one
// "_", whatever its encoded length.
std::string sanitize_ascii_name(std::string_view text);

// `folder_path` joined with "Tovanel Gallery"; when nothing exists there but
// an earlier version's "Myrtel Gallery" does, that one.
std::string gallery_root(std::string_view folder_path);

// The category's folder below `root`: its id made safe (underscores trimmed
// off both ends, "gallery" when nothing is left); when nothing exists there
// but the older folder named by emoji, a blank and id does, that one.
std::string gallery_category_folder(std::string_view root, const GalleryCategory& category);

// Whether the folder itself (not below it) holds a regular file, links
// followed, whose extension in ASCII lower case is jpg, jpeg, png or webp.
// A folder that cannot be read holds none.
bool folder_has_gallery_images(const std::string& folder);

// A copy of the whole in-memory state; "STATE_LOCK_FAILED" when its lock failed.
Result<BootstrapPayload, CommandError> read_state_payload(AppState& state);

}  // namespace tovanel
