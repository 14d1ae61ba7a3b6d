#pragma once
// An X display of the test's own with two real RandR outputs side by side,
// DUMMY0 and DUMMY1, each `width` x `height`: Xorg with its dummy video
// driver, as desktops run on real monitors. Needs root (Xorg opens no
// display for others without a console); available() says whether it runs.
#include <memory>
#include <optional>
#include <string>

#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace tovanel::testing {

class DummyDisplay {
 public:
  DummyDisplay(int width, int height);
  // With room for screens up to `room_width` x `room_height`, for outputs
  // that change their modes and places later.
  DummyDisplay(int width, int height, int room_width, int room_height);
  ~DummyDisplay();
  DummyDisplay(const DummyDisplay&) = delete;
  DummyDisplay& operator=(const DummyDisplay&) = delete;

  // Why there is no display; none when it runs.
  const std::optional<std::string>& failure() const { return failure_; }
  const std::string& name() const { return name_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_;
  int height_;
  TempDir folder_;
  std::string name_;
  std::optional<std::string> failure_;
  std::unique_ptr<ChildProcess> server_;
};

// Runs a helper to its end on `display`; its exit code, -1 on a timeout.
int run_on_display(const std::string& display, std::vector<std::string> argv);

}  // namespace tovanel::testing
