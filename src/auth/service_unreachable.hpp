#pragma once
// Sign-in, sign-up and the availability checks when the backend gives no
// answer: the page gets the service's error without the transport's text,
// which goes to the log "auth.log".
#include <string_view>

#include "common/command_error.hpp"
#include "common/http_client.hpp"
#include "core/app_context.hpp"
#include "core/service_unreachable.hpp"
#include "storage/data_dirs.hpp"

namespace tovanel {

inline constexpr std::string_view kAuthLogFile = "auth.log";

// One line of "auth.log" in the logs folder of `dirs`; a failure loses the line.
void append_auth_log(const AppDataDirs& dirs, std::string_view message, const Clock& clock);

// Logs "<request> request failed: <cause>" and gives the page's error.
CommandError service_unreachable(AppContext& app, std::string_view request,
                                 const HttpFailure& failure);

}  // namespace tovanel
