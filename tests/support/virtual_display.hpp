#pragma once
// An Xvfb display of the test's own, optionally with an XEmbed system tray.
#include <memory>
#include <string>

#include "support/child_process.hpp"

namespace tovanel::testing {

class VirtualDisplay {
 public:
  // Starts Xvfb on a free display number and points DISPLAY at it.
  VirtualDisplay();
  ~VirtualDisplay();
  const std::string& name() const { return name_; }
  // Starts an XEmbed system tray (trayer) and waits until it owns its selection.
  bool start_system_tray();

 private:
  std::string name_;
  std::string previous_display_;
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> tray_;
};

}  // namespace tovanel::testing
