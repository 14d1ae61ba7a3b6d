/*
 * Builds the lines of the synchronisation log and hands them to the shared log writer, with the
 * caller's clock passed through.
 */
#include "sync/sync_log.hpp"

#include <string>

#include "common/log_file.hpp"

namespace tovanel {

void append_sync_log(const AppDataDirs& dirs, std::string_view message, const Clock& clock) {
  append_log_line(dirs.logs, "photo_sync.log", message, clock);
}

void log_thumbnail_row_not_updated(const AppDataDirs& dirs, std::string_view photo_id,
                                   std::string_view cause, const Clock& clock) {
  // Photo id p1 with cause busy gives "thumbnail_gen photo_id=p1 row_update_failed error=busy".
  append_sync_log(dirs,
                  "thumbnail_gen photo_id=" + std::string(photo_id) +
                      " row_update_failed error=" + std::string(cause),
                  clock);
}

}  // namespace tovanel
