#pragma once
// How long the user has not touched keyboard or mouse, as the windowing system
// counts it.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace tovanel {

class IdleTime {
 public:
  virtual ~IdleTime() = default;
  // None when the windowing system cannot tell (no server, no extension).
  virtual std::optional<std::chrono::milliseconds> idle() = 0;
};

// The X server's screen saver extension on a display named like $DISPLAY. The
// connection is opened at the first query and kept: a server without other
// clients may reset itself, idle time included, when its last one leaves.
std::unique_ptr<IdleTime> make_x11_idle_time(std::optional<std::string> display_name);

}  // namespace tovanel
