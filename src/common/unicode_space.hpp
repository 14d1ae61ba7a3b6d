#pragma once
// Unicode white space (the White_Space property) at the ends of UTF-8 text.
#include <string_view>

namespace tovanel {

// `text` without the white space at both ends. Text that is not UTF-8 is cut
// only at its valid ends.
std::string_view trim_unicode_space(std::string_view text);

// Empty, or white space only.
inline bool is_blank(std::string_view text) {
  return trim_unicode_space(text).empty();
}

}  // namespace tovanel
