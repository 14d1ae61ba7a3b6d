#pragma once
// Small JSON text helpers for writers that must be byte-exact.
#include <string>
#include <string_view>

namespace tovanel {

// True when `text` is well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Appends `text` as a JSON string: quotation mark and reverse solidus escaped,
// U+0000..U+001F as \b \t \n \f \r or \u00xx (lower-case hex), everything else
// copied as its UTF-8 bytes (U+007F included).
void append_json_string(std::string& out, std::string_view text);

}  // namespace tovanel

namespace tovanel {

// `bytes` as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string replace_invalid_utf8(std::string_view bytes);

// `text` without ASCII white space at either end.
std::string_view trim_ascii_space(std::string_view text);

}  // namespace tovanel
