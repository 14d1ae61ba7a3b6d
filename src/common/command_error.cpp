/*
 * Builds command errors through chained calls and turns them into the text that is sent or logged.
 * Each with_ method passes its value to set, which stores it and moves the whole error on to the
 * next call. text then chooses between the plain text and the JSON form, and the stream operator
 * prints what text returns.
 */
#include "common/command_error.hpp"

#include <ostream>
#include <utility>

#include "common/json_text.hpp"
#include "common/utf8_text.hpp"

namespace tovanel {

CommandError CommandError::plain(std::string text) {
  // The empty code is what marks an error as plain, since is_plain tests nothing else.
  CommandError error{std::string_view{}};
  error.text_ = std::move(text);
  return error;
}

// Setting a key again replaces its earlier value. The error is moved into the result, so a named
// error must be assigned back from the chain to stay usable.
CommandError CommandError::set(std::string key, ParamValue value) && {
  params_.insert_or_assign(std::move(key), std::move(value));
  return std::move(*this);
}

CommandError CommandError::with_param(std::string key, std::string value) && {
  return std::move(*this).set(std::move(key), std::move(value));
}
CommandError CommandError::with_param_str(std::string key, std::string_view value) && {
  return std::move(*this).set(std::move(key), std::string(value));
}
CommandError CommandError::with_param_u64(std::string key, std::uint64_t value) && {
  return std::move(*this).set(std::move(key), value);
}
CommandError CommandError::with_param_u32(std::string key, std::uint32_t value) && {
  // ParamValue holds numbers only as 64-bit unsigned, so narrower ones are widened first.
  return std::move(*this).set(std::move(key), std::uint64_t{value});
}
CommandError CommandError::with_param_u16(std::string key, std::uint16_t value) && {
  return std::move(*this).set(std::move(key), std::uint64_t{value});
}
CommandError CommandError::with_status(std::uint64_t status) && {
  return std::move(*this).set("status", status);
}

namespace {

bool keys_writable(const CommandError::Params& params) {
  for (const auto& [key, value] : params) {
    if (!is_valid_utf8(key)) return false;
  }
  return true;
}

}  // namespace

std::string command_error_to_json(const CommandError& error) {
  // Keys are the program's own names; a value may be any text, a file name on
  // Linux in particular, and is written with U+FFFD for what is not UTF-8.
  if (!is_valid_utf8(error.code()) || !keys_writable(error.params())) {
    // Fallback: keep the code even when nothing else can be written.
    return "{\"code\":\"" + std::string(error.code()) + "\"}";
  }
  std::string out = "{\"code\":";
  append_json_string(out, error.code());
  // Parameters come out in key order, not in the order they were set, with numbers unquoted: code
  // "X" with n = 5 and then file = "a" gives {"code":"X","params":{"file":"a","n":5}}.
  if (!error.params().empty()) {
    out += ",\"params\":{";
    bool first = true;
    for (const auto& [key, value] : error.params()) {
      if (!first) out.push_back(',');
      first = false;
      append_json_string(out, key);
      out.push_back(':');
      // get_if gives null for a number, so the std::get in the other branch cannot throw.
      if (const auto* text = std::get_if<std::string>(&value)) {
        append_json_string(out, is_valid_utf8(*text) ? *text : utf8_lossy(*text));
      } else {
        out += std::to_string(std::get<std::uint64_t>(value));
      }
    }
    out.push_back('}');
  }
  out.push_back('}');
  return out;
}

std::string text(const CommandError& error) {
  // Plain errors must leave here: the JSON form would show an empty code and lose their text.
  if (error.is_plain()) return error.plain_text();
  return command_error_to_json(error);
}

std::ostream& operator<<(std::ostream& out, const CommandError& error) {
  return out << text(error);
}

}  // namespace tovanel
