/*
 * Acts as a printer whose queues keep no state of their own: each works on the spooler that opened
 * it, under that spooler's mutex. A job goes from open_default through create_job, start_document,
 * write_data and finish_document, but this order is not enforced, only logged.
 */
#include "fakes/recording_spooler.hpp"
#include "common/result.hpp"

#include <algorithm>

namespace tovanel::testing {

// Holds a plain reference, so the spooler must outlive its queues.
class RecordingSpooler::Queue final : public PrintQueue {
 public:
  explicit Queue(RecordingSpooler& owner) : owner_(owner) {}

  std::optional<SpoolerMedia> media_by_size(int width, int length) override {
    // The return type is spelled out because the lambda returns both a media and nullopt. With
    // equal sizes the one added first wins.
    return owner_.with_lock([&]() -> std::optional<SpoolerMedia> {
      owner_.log_.push_back("media_by_size " + std::to_string(width) + "x" +
                            std::to_string(length));
      for (const auto& media : owner_.media_) {
        if (media.width == width && media.length == length) return media;
      }
      return std::nullopt;
    });
  }

  std::optional<SpoolerMedia> media_by_name(std::string_view name) override {
    return owner_.with_lock([&]() -> std::optional<SpoolerMedia> {
      owner_.log_.push_back("media_by_name " + std::string(name));
      for (const auto& media : owner_.media_) {
        if (media.name == name) return media;
      }
      return std::nullopt;
    });
  }

  std::optional<SpoolerResolution> default_resolution() override {
    return owner_.with_lock([&] { return owner_.resolution_; });
  }

  Result<int, std::string> create_job(std::string_view title,
                                      const std::vector<SpoolerOption>& options) override {
    return owner_.with_lock([&]() -> Result<int, std::string> {
      owner_.log_.push_back("create_job " + std::string(title));
      // Stored before the refusal is checked, so a test can read the options of a refused job too.
      owner_.options_ = options;
      if (owner_.job_refusal_) return std::unexpected(*owner_.job_refusal_);
      return 7;
    });
  }

  bool start_document(int job, std::string_view name, std::string_view format) override {
    return step(Step::StartDocument, "start_document " + std::to_string(job) + " " +
                                         std::string(name) + " " + std::string(format));
  }

  bool write_data(std::span<const std::uint8_t> bytes) override {
    return owner_.with_lock([&] {
      // Writes in a row share one line, so the log does not depend on how the document is cut into
      // chunks.
      if (owner_.log_.empty() || owner_.log_.back() != "write_data") {
        owner_.log_.push_back("write_data");
      }
      // A failing write is logged but adds no bytes.
      if (owner_.failing_ == Step::WriteData) return false;
      owner_.document_.insert(owner_.document_.end(), bytes.begin(), bytes.end());
      return true;
    });
  }

  bool finish_document() override { return step(Step::FinishDocument, "finish_document"); }

  void cancel_job(int job) override {
    owner_.with_lock([&] { owner_.log_.push_back("cancel_job " + std::to_string(job)); });
  }

 private:
  // Takes the mutex itself, so calling it inside with_lock would lock it twice.
  bool step(Step which, std::string line) {
    return owner_.with_lock([&] {
      owner_.log_.push_back(std::move(line));
      return owner_.failing_ != which;
    });
  }

  RecordingSpooler& owner_;
};

Result<std::unique_ptr<PrintQueue>, QueueFailure> RecordingSpooler::open_default() {
  std::unique_lock<std::mutex> lock(mutex_);
  log_.push_back("open_default");
  // The call is logged before it blocks, and waiting frees the mutex, so a test can see it arrive
  // and then call release(). A failure set meanwhile still applies.
  released_.wait(lock, [&] { return !held_; });
  return [&]() -> Result<std::unique_ptr<PrintQueue>, QueueFailure> {
    if (failure_) return std::unexpected(*failure_);
    return std::make_unique<Queue>(*this);
  }();
}

}  // namespace tovanel::testing
