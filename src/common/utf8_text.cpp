/*
 * Checks, repairs, counts and cuts UTF-8 text. Validation and repair both walk the text with
 * sequence_length, whose sign tells good bytes from bad and whose size tells how far to step.
 * Counting and cutting only tell continuation bytes from the others and do not validate.
 */
#include "common/utf8_text.hpp"

#include <cstdint>

namespace tovanel {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `pos`, or the length of the
// maximal prefix of one (at least 1) negated when it is ill-formed.
int sequence_length(std::string_view s, size_t pos) {
  const auto byte = [&](size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(pos);
  if (lead < 0x80) return 1;
  int need = 0;
  // Bounds for the second byte only. They shut out overlong forms (after E0 and F0), surrogates
  // (after ED) and values above U+10FFFF (after F4).
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i <= need; ++i) {
    // The i bytes before this one were fine, so they form the bad prefix: E2 82 at the end of the
    // text gives -2.
    if (pos + i >= s.size()) return -i;
    const std::uint8_t b = byte(pos + i);
    const std::uint8_t min = i == 1 ? lo : 0x80;
    const std::uint8_t max = i == 1 ? hi : 0xBF;
    if (b < min || b > max) return -i;
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const int len = sequence_length(text, pos);
    if (len <= 0) return false;
    pos += static_cast<size_t>(len);
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t pos = 0;
  while (pos < bytes.size()) {
    const int len = sequence_length(bytes, pos);
    if (len > 0) {
      out.append(bytes.substr(pos, len));
      pos += len;
    } else {
      out.append(kReplacement);
      // Steps over the whole bad prefix, so a cut-off E2 82 becomes one U+FFFD, while ED A0 80
      // becomes three.
      pos += -len;
    }
  }
  return out;
}

}  // namespace tovanel

namespace tovanel {

namespace {

bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::size_t utf8_char_count(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += is_continuation(c) ? 0 : 1;
  return count;
}

std::string_view utf8_prefix(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size(); ++end) {
    // Stops at the start of character count + 1, so continuation bytes stay with their lead. For
    // "aéb" and count 2 that is offset 3. Text with fewer characters comes back whole.
    if (!is_continuation(text[end]) && seen++ == count) break;
  }
  return text.substr(0, end);
}

}  // namespace tovanel
