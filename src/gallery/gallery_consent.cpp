/*
 * Records the accepted gallery licence and finds the default gallery folder. Acceptance changes
 * the shared state first, then stores a snapshot of it and announces that same snapshot.
 */
#include "gallery/gallery_consent.hpp"

#include <mutex>

#include "common/local_path_text.hpp"
#include "common/utf8_text.hpp"
#include "core/backend_session.hpp"
#include "platform/user_folders.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/user_records.hpp"

namespace tovanel {

Result<BootstrapPayload, CommandError> accept_gallery_license(AppContext& app) {
  // The user and data folders are resolved before the flag is set, so a failure of either leaves
  // the state in memory unchanged.
  const auto user_id = load_backend_user_id(app.credentials);
  if (!user_id) return std::unexpected(CommandError(kUserNotSignedIn));
  const auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return std::unexpected(CommandError(kAppDataInitFailed));
  BootstrapPayload copy;
  // Held from the change until the save ends, so among writers that take this mutex, an older
  // snapshot can't be stored over a newer one.
  const std::lock_guard writes(*app.state.settings_writes);
  {
    // This scope releases the state lock before the database write and the event, which need only
    // the copy.
    auto state = app.state.bootstrap->lock();
    if (!state) return std::unexpected(CommandError(kStateLockFailed));
    change_settings(**state).gallery_license_accepted = true;
    copy = take_snapshot(**state);
  }
  if (auto saved = save_desktop_settings(app.database, *dirs, *user_id, copy.settings); !saved) {
    return std::unexpected(
        CommandError(kGalleryLicenseSaveFailed).with_param_str("error", saved.error()));
  }
  app.shell.emit_event("bootstrap_updated", bootstrap_json(copy));
  return copy;
}

Result<std::string, CommandError> gallery_default_folder(AppContext& app) {
  if (const auto pictures = user_pictures_folder(app.env)) {
    return local_path_text(pictures->native());
  }
  const auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return std::unexpected(CommandError(kAppDataInitFailed));
  return local_path_text(dirs->root.native());
}

}  // namespace tovanel
