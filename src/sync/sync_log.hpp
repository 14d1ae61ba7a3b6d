#pragma once
// The synchronisation's diagnostic log, "photo_sync.log".
#include <string_view>

#include "common/clock.hpp"
#include "storage/data_dirs.hpp"

namespace tovanel {

// One line in the logs folder of `dirs`; every failure is ignored.
void append_sync_log(const AppDataDirs& dirs, std::string_view message, const Clock& clock);

}  // namespace tovanel
