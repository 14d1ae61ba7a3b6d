/*
 * Turns a monitor's pixel size into a window size in whole logical units.
 */
#include "main/main_window_size.hpp"

#include <algorithm>
#include <cmath>

namespace tovanel {

LogicalSize main_window_size(const MonitorInfo& monitor) {
  const double scale = std::max(monitor.scale_factor, 1.0);
  const double logical_width = std::trunc(monitor.width / scale);
  const double logical_height = std::trunc(monitor.height / scale);
  // A 1920x1080 monitor at scale 1.5 is 1280x720 logically, giving 1177 by 680.
  return {std::clamp(std::trunc(logical_width * 0.92), 920.0, 1600.0),
          std::clamp(std::trunc(logical_height * 0.90), 680.0, 950.0)};
}

}  // namespace tovanel
