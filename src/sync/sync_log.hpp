#pragma once
// The synchronisation's diagnostic log, "photo_sync.log".
#include <string_view>

#include "common/clock.hpp"
#include "storage/data_dirs.hpp"

namespace tovanel {

// One line in the logs folder of `dirs`; every failure is ignored.
void append_sync_log(const AppDataDirs& dirs, std::string_view message, const Clock& clock);

// A thumbnail made whose row kept its old path: it is only made again later.
void log_thumbnail_row_not_updated(const AppDataDirs& dirs, std::string_view photo_id,
                                   std::string_view cause, const Clock& clock);

}  // namespace tovanel
