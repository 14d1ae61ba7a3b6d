#pragma once
// The size the set-up step gives the main window on its monitor.
#include "main/shell.hpp"

namespace tovanel {

struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

// 92% of the monitor's logical width within 920..1600 and 90% of its logical
// height within 680..950; the scale is taken as at least 1.
LogicalSize main_window_size(const MonitorInfo& monitor);

}  // namespace tovanel
