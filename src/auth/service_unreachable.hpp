#pragma once
// A request to the backend that got no answer at all: no network, a host name
// that does not resolve, a refused connection, TLS, the time limit. The page
// learns only that the service cannot be reached; the transport's own text,
// which is for us and not for the user, goes to the log "auth.log".
#include <string_view>

#include "common/command_error.hpp"
#include "core/app_context.hpp"
#include "storage/data_dirs.hpp"

namespace tovanel {

inline constexpr const char* kAuthServiceUnreachable = "AUTH_SERVICE_UNREACHABLE";
inline constexpr std::string_view kAuthLogFile = "auth.log";

// One line of "auth.log" in the logs folder of `dirs`; a failure loses the line.
void append_auth_log(const AppDataDirs& dirs, std::string_view message, const Clock& clock);

// Logs "<request> request failed: <cause>" and gives the page's error.
CommandError service_unreachable(AppContext& app, std::string_view request, std::string_view cause);

}  // namespace tovanel
