#include "sync/sync_log.hpp"

#include "common/log_file.hpp"

namespace tovanel {

void append_sync_log(const AppDataDirs& dirs, std::string_view message, const Clock& clock) {
  append_log_line(dirs.logs, "photo_sync.log", message, clock);
}

}  // namespace tovanel
