#include "imaging/vips_runtime.hpp"

#include <vips/vips.h>

#include "common/failure_of.hpp"
#include "common/result.hpp"

namespace tovanel {

namespace {

// The name libvips is started with: it guesses its prefix from it.
constexpr const char* kVipsProgram = "tovanel";

class VipsRuntime {
 public:
  VipsRuntime() {
    if (VIPS_INIT(kVipsProgram) != 0) {
      error_ = take_vips_error();
      if (error_.empty()) error_ = "libvips could not start";
      return;
    }
    started_ = true;
    // Every image is decoded once; the operation cache would only keep pixels
    // and open file descriptors alive after the caller is done with them.
    vips_cache_set_max(0);
    // The program decodes on threads of its own. A loader writes its picture
    // through libvips' workers, and with more than one of them a frame that
    // fails to decode (a damaged WebP's alpha) can end as a success over
    // memory nothing wrote, depending on which worker ran first.
    vips_concurrency_set(1);
  }
  VipsRuntime(const VipsRuntime&) = delete;
  VipsRuntime& operator=(const VipsRuntime&) = delete;
  ~VipsRuntime() {
    if (started_) vips_shutdown();
  }

  Result<void, std::string> outcome() const {
    if (started_) return {};
    return std::unexpected(error_);
  }

  // Guards the process-wide error buffer for one session at a time.
  std::mutex& session_lock() const { return session_lock_; }

 private:
  bool started_ = false;
  std::string error_;
  mutable std::mutex session_lock_;
};

const VipsRuntime& runtime() {
  static const VipsRuntime instance;
  return instance;
}

}  // namespace

void settle_vips_environment() {
  vips_guess_prefix(kVipsProgram, "VIPSHOME");
}

Result<void, std::string> ensure_vips_started() {
  return runtime().outcome();
}

std::string take_vips_error() {
  char* text = vips_error_buffer_copy();  // also clears the buffer
  std::string out = text != nullptr ? text : "";
  g_free(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

Result<VipsSession, std::string> VipsSession::open() {
  TRY(ensure_vips_started());
  std::unique_lock lock(runtime().session_lock());
  vips_error_clear();
  return VipsSession(std::move(lock));
}

}  // namespace tovanel
