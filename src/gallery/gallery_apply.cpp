/*
 * Makes downloaded gallery categories the saved wallpaper selection of the signed-in user. The
 * user, data folders and manifest are settled before the first write, so a failure there changes
 * no selection. Each chosen category is then mapped to its folder, the folder to a local group id,
 * and the group's photo ids are cut to a shared budget and saved. The reply is read from the
 * in-memory state after the loop.
 */
#include "gallery/gallery_apply.hpp"

#include <algorithm>

#include "common/local_path_text.hpp"
#include "core/backend_session.hpp"
#include "gallery/gallery_folders.hpp"
#include "gallery/gallery_presets.hpp"
#include "local_folder/local_ids.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/group_records.hpp"
#include "storage/db/photo_writes.hpp"

namespace tovanel {

CommandError gallery_apply_save_error(std::string_view cause) {
  return CommandError(kGalleryApplySaveSelectedFailed).with_param_str("error", cause);
}

Result<BootstrapPayload, CommandError> apply_gallery_as_wallpaper(
    AppContext& app, std::string folder_path, std::vector<std::string> category_ids) {
  // The path is converted here, so the manifest variant expects one that is already native.
  return apply_gallery_manifest_as_wallpaper(app, gallery_manifest_text(),
                                             native_local_path(folder_path), category_ids);
}

Result<BootstrapPayload, CommandError> apply_gallery_manifest_as_wallpaper(
    AppContext& app, std::string_view manifest, const std::string& folder_path,
    const std::vector<std::string>& category_ids) {
  const auto user_id = load_backend_user_id(app.credentials);
  if (!user_id) return std::unexpected(CommandError(kUserNotSignedIn));
  const auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return std::unexpected(CommandError(kAppDataInitFailed));
  const auto presets = parse_gallery_presets(manifest);
  if (!presets) return std::unexpected(gallery_presets_error(presets.error()));

  const std::string root = gallery_root(folder_path);
  // Shared by the categories in request order: with 15, 10 and 8 photos, they get 15, 5 and 0.
  std::size_t budget = kGallerySelectionBudget;
  for (const GalleryCategory& category :
       select_gallery_categories(category_ids, presets->categories)) {
    const std::string folder = gallery_category_folder(root, category);
    // A category without images on disk is passed over before its group is touched, so its saved
    // selection stays and no budget is used.
    if (!folder_has_gallery_images(folder)) continue;
    const std::string group_id = local_group_id(folder);
    auto photo_ids = fetch_uploader_photo_ids(app.database, *dirs, *user_id, group_id);
    if (!photo_ids) {
      return std::unexpected(
          CommandError(kGalleryApplyLoadPhotosFailed).with_param_str("error", photo_ids.error()));
    }
    if (photo_ids->empty()) continue;
    // Once the budget is spent, a later category's earlier selection is cleared.
    const std::size_t take = std::min(photo_ids->size(), budget);
    // Keeps the leading ids in the order the database call returned them.
    photo_ids->resize(take);
    if (auto saved = replace_group_selected_photos(app.database, *dirs, *user_id, group_id,
                                                   *photo_ids, true);
        !saved) {
      return std::unexpected(gallery_apply_save_error(saved.error()));
    }
    // `take` never exceeds `budget`, so this unsigned subtraction can't wrap around.
    budget -= take;
  }

  auto payload = read_state_payload(app.state);
  if (!payload) return payload;
  app.shell.emit_event("bootstrap_updated", bootstrap_json(*payload));
  return payload;
}

}  // namespace tovanel
