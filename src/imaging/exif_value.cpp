/*
 * Splits the raw bytes of an ASCII field into strings, and renders a stored value as display text
 * through a visitor whose list types share one joining helper.
 */
#include "imaging/exif_value.hpp"

#include <fmt/format.h>

#include "common/text_escapes.hpp"

namespace tovanel {

namespace {

std::string quoted_ascii(const std::string& bytes) {
  // Appended rather than inserted in front: GCC 12 at -O2 warns, wrongly, of
  // an oversized copy for a literal put before a string temporary.
  std::string quoted = "\"";
  quoted += backslash_escaped(bytes, kQuotedAsciiEscaping);
  quoted += '"';
  return quoted;
}

template <typename Items, typename Show>
std::string joined(const Items& items, Show show) {
  std::string out;
  for (const auto& item : items) {
    // Testing the text so far instead of the position works because no item renders as empty: even
    // an empty string shows as two quotes.
    if (!out.empty()) out += ", ";
    out += show(item);
  }
  return out;
}

}  // namespace

ExifAscii exif_ascii_from_bytes(std::span<const std::uint8_t> bytes) {
  ExifAscii ascii;
  std::string current;
  for (const std::uint8_t b : bytes) {
    // A NUL ends a string even when nothing precedes it, so the bytes A, 0, 0, B give "A", "" and
    // "B".
    if (b == 0) {
      ascii.strings.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before reuse.
      current.clear();
    } else {
      current += static_cast<char>(b);
    }
  }
  if (!current.empty()) ascii.strings.push_back(std::move(current));
  return ascii;
}

std::string exif_display_text(const ExifValue& value) {
  struct Visitor {
    std::string operator()(const ExifAscii& v) const { return joined(v.strings, quoted_ascii); }
    std::string operator()(const ExifShorts& v) const {
      return joined(v.values, [](std::uint16_t n) { return std::to_string(n); });
    }
    std::string operator()(const ExifRationals& v) const {
      return joined(v.values, [](ExifRational r) {
        return fmt::format("{}/{}", r.numerator, r.denominator);
      });
    }
    std::string operator()(const ExifOtherValue& v) const { return v.text; }
  };
  return std::visit(Visitor{}, value);
}

}  // namespace tovanel
