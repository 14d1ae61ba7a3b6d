#pragma once
// A synchronisation trigger that records each call with what the state said
// at that moment ("trigger user=user-1 status=syncing") and answers whether a
// run started as the test asks. It starts nothing.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "core/app_context.hpp"
#include "core/photo_sync.hpp"

namespace tovanel::testing {

class RecordingPhotoSync final : public PhotoSyncControl {
 public:
  bool trigger_photo_sync(AppContext& app) override {
    std::string line = "trigger";
    if (auto state = app.state.bootstrap->try_lock()) {
      line += " user=" + (*state)->user_name.value_or("") +
              " status=" + sync_status_name((*state)->sync_status);
    } else {
      line += " without the state";
    }
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(line));
    return starts_runs_;
  }

  void set_starts_runs(bool starts) {
    std::lock_guard<std::mutex> lock(mutex_);
    starts_runs_ = starts;
  }

  std::vector<std::string> calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  bool starts_runs_ = true;
};

// A start-with-login registration that counts its calls and fails on request.
class RecordingAutostart final : public AutostartService {
 public:
  Result<void, std::string> enable() override {
    ++calls;
    if (fails) return std::unexpected(std::string("autostart refused"));
    return {};
  }
  std::atomic<int> calls{0};
  std::atomic<bool> fails{false};
};

}  // namespace tovanel::testing
