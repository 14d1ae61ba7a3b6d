#pragma once
// Case mapping: full Unicode through ICU, and ASCII only for protocol and
// file-name tokens.
#include <string>
#include <string_view>

namespace tovanel {

// Full Unicode lower-casing, independent of the locale. Ill-formed UTF-8
// sequences become U+FFFD.
std::string unicode_lower(std::string_view text);

// A-Z lowered, every other byte kept.
inline std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace tovanel
