/*
 * Escapes text byte by byte, with byte sets deciding what stands as it is, and reverses the
 * percent form. The append functions do the work on a string the caller already holds; the others
 * wrap them around a new string. Bytes above 0x7F are handled singly, so a multi-byte character
 * may become several escapes.
 */
#include "common/text_escapes.hpp"

#include "common/hex.hpp"

namespace tovanel {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void append_percent_encoded(std::string& out, std::string_view text,
                            const PercentEncoding& encoding) {
  for (const char c : text) {
    // "%" is tested apart from the set, so it is escaped even when a set such as ByteSet::all()
    // contains it. A blank in the set stays a blank, whatever blank_as_plus says.
    if (c != '%' && encoding.passes.contains(c)) {
      out.push_back(c);
    } else if (c == ' ' && encoding.blank_as_plus) {
      out.push_back('+');
    } else {
      out.push_back('%');
      append_hex_byte(out, static_cast<unsigned char>(c), HexCase::upper);
    }
  }
}

std::string percent_encoded(std::string_view text, const PercentEncoding& encoding) {
  std::string out;
  out.reserve(text.size());
  append_percent_encoded(out, text, encoding);
  return out;
}

// Decodes once, without looking again at its output: "%2541" gives "%41". A "+" stays a "+".
std::optional<std::string> percent_decode(std::string_view encoded) {
  std::string decoded;
  decoded.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      decoded.push_back(encoded[i]);
      continue;
    }
    // The bound covers both digits, and the second is read only after a valid first. "%4a" gives 4
    // * 16 + 10 = 74, "J"; "%4" at the end gives none.
    const int high = i + 2 < encoded.size() ? hex_value(encoded[i + 1]) : -1;
    const int low = high >= 0 ? hex_value(encoded[i + 2]) : -1;
    if (low < 0) return std::nullopt;
    decoded.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return decoded;
}

void append_backslash_escaped(std::string& out, std::string_view text,
                              const BackslashEscaping& escaping) {
  for (const char c : text) {
    const bool escaped = escaping.escaped.contains(c);
    // A byte in both sets gets the backslash, since escaped is looked at first.
    if (!escaped && !escaping.passes.contains(c)) {
      out += "\\x";
      append_hex_byte(out, static_cast<unsigned char>(c), HexCase::lower);
      continue;
    }
    if (escaped) out.push_back('\\');
    out.push_back(c);
  }
}

std::string backslash_escaped(std::string_view text, const BackslashEscaping& escaping) {
  std::string out;
  out.reserve(text.size());
  append_backslash_escaped(out, text, escaping);
  return out;
}

}  // namespace tovanel
