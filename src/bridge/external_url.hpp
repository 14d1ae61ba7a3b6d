#pragma once
#include <string_view>

namespace tovanel {

// Addresses the program hands to the desktop opener: http, https, mailto and
// tel only. Anything else (file:, javascript:, a bare "-x" that an opener could
// read as an option) is refused.
bool is_allowed_external_url(std::string_view url);

}  // namespace tovanel
