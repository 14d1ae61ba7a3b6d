/*
 * Works out the main window's size from the monitor's pixels and scale, cutting off fractions at
 * each step.
 */
#include "app/window_size.hpp"

#include <algorithm>

namespace tovanel {

LogicalSize main_window_size(const MonitorInfo& monitor) {
  const double scale = std::max(monitor.scale_factor, 1.0);
  const auto logical_width = static_cast<long long>(monitor.width / scale);
  const auto logical_height = static_cast<long long>(monitor.height / scale);
  // 1920x1080 at scale 1.5 is 1280x720 logical, which gives 1177x648; the clamp lifts the height
  // to 680.
  const auto width = static_cast<long long>(static_cast<double>(logical_width) * 0.92);
  const auto height = static_cast<long long>(static_cast<double>(logical_height) * 0.90);
  return LogicalSize{static_cast<int>(std::clamp(width, 920LL, 1600LL)),
                     static_cast<int>(std::clamp(height, 680LL, 950LL))};
}

}  // namespace tovanel
