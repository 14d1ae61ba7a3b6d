#pragma once
// libvips keeps process-wide state that must be set up once before first use.
#include <expected>
#include <string>

namespace tovanel {

// Starts libvips on the first call (thread-safe) and returns the outcome of
// that start to every caller; libvips is shut down when the process exits.
std::expected<void, std::string> ensure_vips_started();

// The libvips error text gathered since the last call, and clears it.
std::string take_vips_error();

}  // namespace tovanel
