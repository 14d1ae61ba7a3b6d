#pragma once
// Small JSON text helpers for writers that must be byte-exact.
#include <string>
#include <string_view>

#include "common/utf8_text.hpp"

namespace tovanel {

// A value that is JSON text already, written by its own writer.
struct JsonText {
  std::string text;
};

// Appends `text` as a JSON string: quotation mark and reverse solidus escaped,
// U+0000..U+001F as \b \t \n \f \r or \u00xx (lower-case hex), everything else
// copied as its UTF-8 bytes (U+007F included).
void append_json_string(std::string& out, std::string_view text);

}  // namespace tovanel
