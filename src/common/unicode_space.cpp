/*
 * Trims by moving two offsets towards each other, one code point at a time, and returns a view
 * into the caller's bytes without copying. The front decodes forwards; the back first steps over
 * continuation bytes to find where the last code point starts. Either side stops at the first code
 * point that is not white space or does not decode.
 */
#include "common/unicode_space.hpp"

#include <cstddef>

namespace tovanel {

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the code point starting at `i`; its length in `size`, 0 when invalid.
char32_t decode_at(std::string_view text, std::size_t i, std::size_t& size) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = lead < 0x80             ? 1
                       : (lead & 0xE0) == 0xC0 ? 2
                       : (lead & 0xF0) == 0xE0 ? 3
                       : (lead & 0xF8) == 0xF0 ? 4
                                               : 0;
  size = 0;
  if (length == 0 || i + length > text.size()) return 0;
  // The shift leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E3
  // 80 80 starts with 3 and ends as 0x3000.
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  // Set only on success, since a returned 0 may also be a real NUL.
  size = length;
  return code;
}

// Start of the code point that ends just before `end`, or `end` when none does.
std::size_t start_before(std::string_view text, std::size_t end) {
  std::size_t start = end;
  for (std::size_t back = 1; back <= 4 && back <= end; ++back) {
    if ((static_cast<unsigned char>(text[end - back]) & 0xC0) != 0x80) {
      start = end - back;
      break;
    }
  }
  return start;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t size = 0;
    const char32_t c = decode_at(text, begin, size);
    if (size == 0 || !is_white_space(c)) break;
    begin += size;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = start_before(text, end);
    std::size_t size = 0;
    const char32_t c = start < end ? decode_at(text, start, size) : 0;
    // The code point has to end exactly at `end`. In a blank followed by a stray 0x80,
    // start_before finds the blank, already trimmed at the front, but its size of 1 does not reach
    // `end`, so the stray byte stays.
    if (size == 0 || start + size != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace tovanel
