#pragma once
// A request to the service that got no answer at all: no network, a host name
// that does not resolve, a refused connection or address, TLS, a reply broken
// off, the time limit. The page learns only that the service cannot be reached,
// or that it did not answer in time; the transport's own text, which is for us
// and not for the user, goes to the caller's log.
#include "common/command_error.hpp"
#include "common/http_client.hpp"

namespace tovanel {

inline constexpr const char* kServiceUnreachable = "SERVICE_UNREACHABLE";
inline constexpr const char* kServiceNoAnswer = "SERVICE_NO_ANSWER";

// The page's error for `failure`: SERVICE_NO_ANSWER when the time limit
// passed, else SERVICE_UNREACHABLE; neither carries the failure's text.
CommandError unreachable_service_error(const HttpFailure& failure);

}  // namespace tovanel
