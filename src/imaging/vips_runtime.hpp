#pragma once
// libvips keeps process-wide state that must be set up once before first use.
#include <expected>
#include <mutex>
#include <string>
#include <utility>

#include "common/result.hpp"

namespace tovanel {

// Starts libvips on the first call (thread-safe) and returns the outcome of
// that start to every caller; libvips is shut down when the process exits.
Result<void, std::string> ensure_vips_started();

// libvips puts VIPSHOME into the environment as it starts, on whichever thread
// first needs it, and a setenv can free the environment under another
// thread's getenv. Called while the process has one thread, this sets it as
// libvips would, so that its start later changes nothing.
void settle_vips_environment();

// The libvips error text gathered since the last call, and clears it.
std::string take_vips_error();

// libvips gathers the error texts of all calls, on every thread, in one
// buffer, and successful calls leave text there too. A decode holds a session
// while it calls libvips: sessions follow one another, and each starts from an
// empty buffer, so the text a session takes was added by its own calls.
class VipsSession {
 public:
  // Starts libvips if needed; the error is the start's failure text.
  static Result<VipsSession, std::string> open();

  // What this session's calls have added since it opened or since the last take.
  std::string take_error() { return take_vips_error(); }

 private:
  explicit VipsSession(std::unique_lock<std::mutex> lock) : lock_(std::move(lock)) {}
  std::unique_lock<std::mutex> lock_;
};

}  // namespace tovanel
