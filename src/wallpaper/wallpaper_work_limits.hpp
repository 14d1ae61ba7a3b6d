#pragma once
// How much of the machine one wallpaper job's decodes and renders take at
// once: a task per core this process may run on, within a memory budget that
// bounds the job's peak whatever the width (a JPEG render holds about 1.4
// bytes a monitor pixel as it streams, a 3840x2160 one near 12 MiB; a whole
// decode of a 12 MP phone photo takes 36 MiB).
#include <cstddef>
#include <cstdint>

#include "common/budgeted_tasks.hpp"

namespace tovanel {

inline constexpr std::size_t kWallpaperWorkMemory = std::size_t{256} << 20;

inline TaskLimits wallpaper_work_limits() {
  return TaskLimits{machine_width(SIZE_MAX), kWallpaperWorkMemory};
}

}  // namespace tovanel
