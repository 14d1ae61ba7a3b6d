/*
 * Splits a failed request in two: the transport's text goes to the log, and the page's error comes
 * from unreachable_service_error.
 */
#include "auth/service_unreachable.hpp"

#include <string>

#include "common/log_file.hpp"
#include "storage/data_dirs.hpp"

namespace tovanel {

void append_auth_log(const AppDataDirs& dirs, std::string_view message, const Clock& clock) {
  append_log_line(dirs.logs, kAuthLogFile, message, clock);
}

CommandError service_unreachable(AppContext& app, std::string_view request,
                                 const HttpFailure& failure) {
  // Without the data folders the line is skipped, and the page still gets its error.
  if (const auto dirs = app_data_dirs(app.env, app.package)) {
    append_auth_log(*dirs, std::string(request) + " request failed: " + failure.text, app.clock);
  }
  return unreachable_service_error(failure);
}

}  // namespace tovanel
