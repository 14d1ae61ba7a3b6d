/*
 * Looks a variable up in the process or in a map; one set to an empty text is still returned, as
 * an empty string.
 */
#include "common/environment.hpp"

#include <cstdlib>

namespace tovanel {

std::optional<std::string> ProcessEnvironment::get(std::string_view name) const {
  // getenv needs a terminated string, which a string_view does not promise.
  const std::string key(name);
  if (const char* value = std::getenv(key.c_str())) return std::string(value);
  return std::nullopt;
}

std::optional<std::string> MapEnvironment::get(std::string_view name) const {
  if (const auto it = values_.find(name); it != values_.end()) return it->second;
  return std::nullopt;
}

}  // namespace tovanel
