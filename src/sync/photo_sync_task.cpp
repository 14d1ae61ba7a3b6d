#include "sync/photo_sync_task.hpp"

#include <optional>
#include <string>

#include "storage/data_dirs.hpp"
#include "sync/sync_log.hpp"
#include "sync/sync_progress.hpp"
#include "sync/sync_run.hpp"

namespace tovanel {

void photo_sync_task(AppContext& app) {
  auto job = app.state.wallpaper_job_lock->lock();
  if (!job) return;
  auto result = run_photo_sync(app);
  if (result) return;
  const SyncRunFailure& failure = result.error();
  // The page reads the run's own error out of the parameter.
  const std::string error = command_error_to_json(failure.error);
  if (auto dirs = app_data_dirs(app.env, app.package)) {
    append_sync_log(*dirs, "background_sync_failed error=" + error, app.clock);
  }
  emit_sync_step(app, "failed", 1, 1,
                 CommandError("SYNC_FAILED_DETAIL").with_param("error", error));
  auto state = app.state.bootstrap->lock();
  if (!state || !state_belongs_to(**state, failure.user_id)) return;
  (*state)->sync_status = SyncStatus::Failed;
  app.shell.emit_event("bootstrap_updated", bootstrap_json(take_snapshot(**state)));
}

bool BackgroundPhotoSync::trigger_photo_sync(AppContext& app) {
  if (auto state = app.state.bootstrap->lock()) {
    if ((*state)->device_type == 2 || !(*state)->settings.sync_enabled) return false;
  }
  // Nobody joins the task; runs queue up on the wallpaper job lock.
  // By reference: the run hands the handle on to the wallpaper schedule, whose
  // task outlives the run (a copy would be gone with this task).
  (void)app.pool.submit([&app]() { photo_sync_task(app); });
  return true;
}

Result<std::monostate, CommandError> sync_now(AppContext& app) {
  std::optional<SyncStatus> found;
  if (auto state = app.state.bootstrap->lock()) {
    found = (*state)->sync_status;
    (*state)->sync_status = SyncStatus::Syncing;
  }
  if (!app.photo_sync.trigger_photo_sync(app) && found) {
    if (auto state = app.state.bootstrap->lock()) (*state)->sync_status = *found;
  }
  return std::monostate{};
}

}  // namespace tovanel
