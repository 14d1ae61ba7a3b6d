#include "auth/service_unreachable.hpp"

#include <string>

#include "common/log_file.hpp"
#include "storage/data_dirs.hpp"

namespace tovanel {

CommandError service_unreachable(AppContext& app, std::string_view request,
                                 std::string_view cause) {
  if (const auto dirs = app_data_dirs(app.env, app.package)) {
    append_log_line(dirs->logs, kAuthLogFile,
                    std::string(request) + " request failed: " + std::string(cause), app.clock);
  }
  return CommandError(kAuthServiceUnreachable);
}

}  // namespace tovanel
