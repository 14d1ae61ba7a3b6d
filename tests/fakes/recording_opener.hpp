#pragma once
// An Opener that records what it was asked to open and opens nothing.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/opener.hpp"

namespace tovanel::testing {

class RecordingOpener final : public Opener {
 public:
  Result<void, std::string> open(std::string_view target) override {
    std::lock_guard<std::mutex> lock(mutex_);
    opened_.emplace_back(target);
    if (failure_) return std::unexpected(*failure_);
    return {};
  }

  // Every later open fails with `message`.
  void fail_with(std::string message) {
    std::lock_guard<std::mutex> lock(mutex_);
    failure_ = std::move(message);
  }

  std::vector<std::string> opened() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return opened_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  std::optional<std::string> failure_;
};

}  // namespace tovanel::testing
