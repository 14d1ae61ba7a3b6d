#pragma once
#include <atomic>
#include <memory>

namespace tovanel {

// The running automatic-wallpaper task: its shared cancel flag. The scheduler
// fills in the rest when it lands.
struct AutoWallpaperTask {
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace tovanel
