#pragma once
#include <atomic>
#include <memory>
#include <optional>
#include <variant>

#include "common/worker_pool.hpp"

namespace tovanel {

// The running automatic-wallpaper task as the scheduler slot records it.
// AutoWallpaperScheduler (wallpaper/auto_wallpaper_schedule) starts and
// cancels it; the slot is AppState's auto_wallpaper_task.
struct AutoWallpaperTask {
  // The task on the blocking pool; cancelling it keeps a task that has not
  // begun from ever running. Never joined.
  std::optional<JoinHandle<std::monostate>> handle;
  // Shared with the running task, which checks it once per second.
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace tovanel
