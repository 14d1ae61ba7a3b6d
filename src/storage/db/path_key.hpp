#pragma once
#include <string>
#include <string_view>

namespace tovanel {

// The form in which two local paths are compared for "lies inside": slashes
// only, no trailing slash, ASCII letters in lower case. Slashes alone give "".
std::string normalize_path_key(std::string_view path);

}  // namespace tovanel
