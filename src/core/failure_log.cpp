/*
 * Builds closures that look up the log folder and append a line on each call; app_log feeds them
 * the context's services.
 */
#include "core/failure_log.hpp"

#include "common/log_file.hpp"
#include "core/app_context.hpp"
#include "storage/data_dirs.hpp"

namespace tovanel {

FailureLog data_folder_log(const Environment& env, const PackageIdentity& package,
                           const Clock& clock, std::string_view file_name) {
  // The name is copied because the closure may outlive the view's text.
  return [&env, &package, &clock, file = std::string(file_name)](std::string_view line) {
    if (const auto dirs = app_data_dirs(env, package)) {
      append_log_line(dirs->logs, file, line, clock);
    }
  };
}

FailureLog app_log(AppContext& app) {
  return data_folder_log(app.env, app.package, app.clock);
}

}  // namespace tovanel
