#include "settings/development_reset.hpp"

#include <mutex>

#include "common/remove_tree.hpp"
#include "core/backend_session.hpp"
#include "core/failure_log.hpp"
#include "storage/data_dirs.hpp"

namespace tovanel {

namespace {

constexpr const char* kDevResetFailed = "DEV_RESET_FAILED";

}  // namespace

BootstrapResult reset_development_data(AppContext& app, std::string window_label) {
  return reset_development_data_with(app, window_label, remove_tree);
}

BootstrapResult reset_development_data_with(AppContext& app, std::string_view window_label,
                                            const TreeRemover& remove_folder) {
  // Deleting everything is one click away from the main window's settings;
  // no other page (viewer, screensaver) has a reason to reach it.
  if (window_label != "main") {
    return std::unexpected(CommandError(kDevResetFailed)
                               .with_param("error", "only the main window may reset the data"));
  }
  {
    std::lock_guard<std::mutex> writing(*app.state.sign_in_writes);
    log_if_failed(app_log(app), "sign-in not removed from the keyring",
                  clear_backend_session(app.credentials));
  }
  app.wallpaper_schedule.stop(app);
  auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return std::unexpected(CommandError(kAppDataInitFailed));
  if (auto removed = remove_folder(dirs->root); !removed) {
    return std::unexpected(CommandError(kDevResetFailed).with_param("error", removed.error()));
  }
  // The lists a page made again would start from went with the database.
  if (auto listed = app.state.listed_photos->lock()) **listed = ListedPhotos{};
  auto state = app.state.bootstrap->lock();
  if (!state) return std::unexpected(CommandError(kStateLockFailed));
  replace_held_state(**state, signed_out_bootstrap());
  return take_snapshot(**state);
}

}  // namespace tovanel
