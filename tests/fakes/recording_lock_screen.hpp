#pragma once
// A lock screen that records the pictures it is given and the thread each
// arrived on, and can fail or throw as a test asks.
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/result.hpp"
#include "platform/desktop/lock_screen.hpp"

namespace tovanel::testing {

class RecordingLockScreen final : public LockScreen {
 public:
  struct Call {
    std::filesystem::path image;
    std::thread::id thread;
  };

  Result<void, DesktopError> set_image(const std::filesystem::path& image) override {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(Call{image, std::this_thread::get_id()});
    if (throws_) throw std::runtime_error("lock screen fake told to throw");
    if (failure_) return std::unexpected(*failure_);
    return {};
  }

  void fail_with(DesktopError error) {
    std::lock_guard<std::mutex> lock(mutex_);
    failure_ = std::move(error);
  }
  // As a desktop's lock screen that shows its own picture.
  void refuse_with(DesktopError error) {
    std::lock_guard<std::mutex> lock(mutex_);
    refusal_ = std::move(error);
  }
  std::optional<DesktopError> refusal() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return refusal_;
  }
  void throw_on_set() {
    std::lock_guard<std::mutex> lock(mutex_);
    throws_ = true;
  }
  std::vector<Call> calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::optional<DesktopError> failure_;
  std::optional<DesktopError> refusal_;
  bool throws_ = false;
};

}  // namespace tovanel::testing
