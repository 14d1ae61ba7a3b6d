#pragma once
// Starting synchronisation runs in the background, one after another, and
// turning a failed run into a "failed" state for the pages.
#include <expected>
#include <variant>

#include "common/command_error.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"
#include "core/photo_sync.hpp"

namespace tovanel {

// The body of a started run: waits for the wallpaper job lock and holds it
// for the whole run; a failure is logged, sent as a "failed" event and, while
// the state is still the run's user's, shown as the status `failed`.
void photo_sync_task(AppContext& app);

class BackgroundPhotoSync final : public PhotoSyncControl {
 public:
  // No run for device type 2 or when synchronisation is switched off; with a
  // failed state lock neither is checked.
  bool trigger_photo_sync(AppContext& app) override;
};

// The command: `syncing`, then a run. Puts back the status it found when no
// run starts. Replies null.
Result<std::monostate, CommandError> sync_now(AppContext& app);

}  // namespace tovanel
