#pragma once
// Unicode case mapping, through ICU.
#include <string>
#include <string_view>

namespace tovanel {

// Full Unicode lower-casing, independent of the locale. Ill-formed UTF-8
// sequences become U+FFFD.
std::string unicode_lower(std::string_view text);

}  // namespace tovanel
