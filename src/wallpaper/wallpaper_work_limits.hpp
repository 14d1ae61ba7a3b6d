#pragma once
// How much of the machine one wallpaper job's decodes and renders take at
// once: a task per core, at most eight, within a memory budget (a 24 MP
// photo's render peaks near 37 MiB, a whole decode of a 12 MP phone photo
// takes 36 MiB).
#include <cstddef>

#include "common/budgeted_tasks.hpp"

namespace tovanel {

inline constexpr std::size_t kWallpaperWorkMemory = std::size_t{256} << 20;
inline constexpr std::size_t kMostWallpaperTasksAtOnce = 8;

inline TaskLimits wallpaper_work_limits() {
  return TaskLimits{machine_width(kMostWallpaperTasksAtOnce), kWallpaperWorkMemory};
}

}  // namespace tovanel
