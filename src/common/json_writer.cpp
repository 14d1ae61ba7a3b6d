/*
 * Appends JSON text to a string the caller owns, with need_comma_ as the only state carried
 * between calls. Keys, values and opening brackets pass through separate(), which writes a due
 * comma and marks the next one due; openings and keys then clear that mark. Nesting is not
 * tracked, so the caller must pair the brackets and follow each key with one value.
 */
#include "common/json_writer.hpp"

#include <fmt/format.h>

#include <cmath>

#include "common/json_text.hpp"
#include "common/utf8_text.hpp"

namespace tovanel {

void JsonWriter::separate() {
  if (need_comma_) out_.push_back(',');
  need_comma_ = true;
}

JsonWriter& JsonWriter::begin_object() {
  separate();
  out_.push_back('{');
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  out_.push_back('}');
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  separate();
  out_.push_back('[');
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  out_.push_back(']');
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  separate();
  append_json_string(out_, name);
  out_.push_back(':');
  // The value calls separate() too; without this a comma would follow the colon.
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
  separate();
  out_ += flag ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
  separate();
  // Text from files and the backend may hold stray bytes; JSON must stay valid UTF-8.
  if (is_valid_utf8(text)) {
    append_json_string(out_, text);
  } else {
    append_json_string(out_, utf8_lossy(text));
  }
  return *this;
}

JsonWriter& JsonWriter::value(std::uint64_t number) {
  separate();
  out_ += std::to_string(number);
  return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number) {
  separate();
  out_ += std::to_string(number);
  return *this;
}

JsonWriter& JsonWriter::value(double number) {
  // JSON has no infinity or NaN. Tested before separate(), since null() calls it and a second call
  // would add a comma.
  if (!std::isfinite(number)) return null();
  separate();
  out_ += fmt::format("{}", number);
  return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
  separate();
  out_.append(json);
  return *this;
}

}  // namespace tovanel
