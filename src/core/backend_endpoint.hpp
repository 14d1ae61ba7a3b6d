#pragma once
// The backend's base address and the small readers shared by its replies.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/environment.hpp"

namespace tovanel {

// The service's own address, used when MYRTEL_BACKEND_URL gives none. No trailing "/".
inline constexpr std::string_view kBuiltInBackendUrl = "https://api.myrtel.app";

// MYRTEL_BACKEND_URL without its trailing "/" characters, else the built-in
// address. Read again at every call.
std::string backend_base_url(const Environment& env);

// The first usable text of a failed reply's JSON body under "message", "error",
// "errorMessage", "detail", "msg".
std::optional<std::string> server_error_message(std::string_view body);

// The first member under `keys` that is a string; a blank one ends the search
// with none. None for a value that is not an object.
std::optional<std::string> first_string_field(const nlohmann::json& value,
                                              std::initializer_list<std::string_view> keys);

// "bearer" in any mix of letter case, nothing around it.
bool is_bearer_token_type(std::string_view text);

}  // namespace tovanel
