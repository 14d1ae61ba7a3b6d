#pragma once
// Where the program writes what it lets go of when nobody waits for the
// outcome: a window that would not show, a secret that would not go, a row
// that would not update. Each leaves one line "<what>: <cause>".
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "common/clock.hpp"
#include "common/command_error.hpp"
#include "common/environment.hpp"
#include "common/result.hpp"
#include "platform/package_identity.hpp"

namespace tovanel {

struct AppContext;

using FailureLog = std::function<void(std::string_view)>;

// The log of the program's own steps: windows, secrets, clean-ups.
inline constexpr std::string_view kAppLogFile = "app.log";

// Lines in the log `file_name` of the data folders, found anew for each line;
// a line without them is lost. The arguments must outlive the log.
FailureLog data_folder_log(const Environment& env, const PackageIdentity& package,
                           const Clock& clock, std::string_view file_name = kAppLogFile);
FailureLog app_log(AppContext& app);

// "<what>: <cause>" on `log` (when there is one) if `result` failed; it goes
// no further.
template <class T>
void log_if_failed(const FailureLog& log, std::string_view what,
                   const Result<T, std::string>& result) {
  if (!result && log) log(std::string(what) + ": " + result.error());
}
template <class T>
void log_if_failed(const FailureLog& log, std::string_view what,
                   const Result<T, CommandError>& result) {
  if (!result && log) log(std::string(what) + ": " + text(result.error()));
}

}  // namespace tovanel
