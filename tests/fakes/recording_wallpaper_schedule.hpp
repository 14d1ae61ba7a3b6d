#pragma once
// A wallpaper schedule that records each call, in order, with what the state
// said at that moment: "restart signed_in=true interval=5", "stop". A restart
// made while the state lock is still held is recorded as such instead of
// waiting for it.
#include <mutex>
#include <string>
#include <vector>

#include "core/app_context.hpp"
#include "core/wallpaper_schedule.hpp"

namespace tovanel::testing {

class RecordingWallpaperSchedule final : public WallpaperScheduleControl {
 public:
  void restart(AppContext& app) override {
    std::string line = "restart";
    if (auto state = app.state.bootstrap->try_lock()) {
      line += std::string(" signed_in=") + ((*state)->signed_in ? "true" : "false") +
              " interval=" + std::to_string((*state)->settings.interval_minutes);
    } else if (state.error() == LockFailure::WouldBlock) {
      line += " while the state lock is held";
    } else {
      line += " with a failed state lock";
    }
    add(std::move(line));
  }

  void stop(AppContext&) override { add("stop"); }

  std::vector<std::string> calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  void add(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(line));
  }

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace tovanel::testing
