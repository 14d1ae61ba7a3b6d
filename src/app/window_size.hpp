#pragma once
#include "core/shell.hpp"

namespace tovanel {

struct LogicalSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

// The main window's size on its monitor: 92% of the logical width within
// 920..1600 and 90% of the logical height within 680..950. A scale below 1 counts as 1.
LogicalSize main_window_size(const MonitorInfo& monitor);

}  // namespace tovanel
