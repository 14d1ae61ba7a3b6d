#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tovanel {

// `bytes` as UTF-8 text: each maximal ill-formed sequence becomes one U+FFFD,
// the way paths and EXIF strings are shown and stored.
std::string utf8_lossy(std::string_view bytes);

// True when `text` is well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The number of code points of well-formed UTF-8 `text`.
std::size_t utf8_char_count(std::string_view text);

// The first `count` code points of well-formed UTF-8 `text`.
std::string_view utf8_prefix(std::string_view text, std::size_t count);

}  // namespace tovanel
