#pragma once
// A print spooler in memory: a default printer with the papers and
// resolution a test gives it, steps that fail when told to, and a record of
// every call and of the document it was sent.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/print_spooler.hpp"

namespace tovanel::testing {

class RecordingSpooler final : public PrintSpooler {
 private:
  class Queue;
  template <class F>
  auto with_lock(F f) const -> decltype(f()) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f();
  }

 public:
  enum class Step { None, StartDocument, WriteData, FinishDocument };

  // --- set-up by the test ---
  // Back to a working printer without papers, and nothing recorded.
  void reset() {
    with_lock([&] {
      failure_.reset();
      media_.clear();
      resolution_.reset();
      job_refusal_.reset();
      failing_ = Step::None;
      log_.clear();
      options_.clear();
      document_.clear();
    });
  }
  void set_no_default() {
    with_lock([&] { failure_ = QueueFailure{QueueFailure::Kind::NoDefault, {}}; });
  }
  void set_unavailable(std::string message) {
    with_lock([&] {
      failure_ = QueueFailure{QueueFailure::Kind::Unavailable, std::move(message)};
    });
  }
  void add_media(SpoolerMedia media) {
    with_lock([&] { media_.push_back(std::move(media)); });
  }
  void set_resolution(std::optional<SpoolerResolution> resolution) {
    with_lock([&] { resolution_ = resolution; });
  }
  // create_job fails with `status`.
  void refuse_job(std::string status) {
    with_lock([&] { job_refusal_ = std::move(status); });
  }
  // open_default waits from now on until release().
  void hold() {
    with_lock([&] { held_ = true; });
  }
  void release() {
    with_lock([&] { held_ = false; });
    released_.notify_all();
  }
  void fail_at(Step step) {
    with_lock([&] { failing_ = step; });
  }

  // --- what happened ---
  std::vector<std::string> log() const {
    return with_lock([&] { return log_; });
  }
  std::vector<SpoolerOption> job_options() const {
    return with_lock([&] { return options_; });
  }
  std::vector<std::uint8_t> document() const {
    return with_lock([&] { return document_; });
  }

  Result<std::unique_ptr<PrintQueue>, QueueFailure> open_default() override;

 private:
  mutable std::mutex mutex_;
  std::optional<QueueFailure> failure_;
  std::vector<SpoolerMedia> media_;
  std::optional<SpoolerResolution> resolution_;
  std::optional<std::string> job_refusal_;
  Step failing_ = Step::None;
  bool held_ = false;
  std::condition_variable released_;
  std::vector<std::string> log_;
  std::vector<SpoolerOption> options_;
  std::vector<std::uint8_t> document_;
};

}  // namespace tovanel::testing
