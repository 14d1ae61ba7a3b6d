/*
 * Reads the three parts in one pass, with a cursor that has to land exactly on the end of the
 * text.
 */
#include "common/semantic_version.hpp"

#include <charconv>

namespace tovanel {

Result<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  unsigned* parts[] = {&version.major, &version.minor, &version.patch};
  const char* cursor = text.data();
  const char* end = text.data() + text.size();
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) {
      if (cursor == end || *cursor != '.')
        return std::unexpected("malformed version " + std::string(text));
      ++cursor;
    }
    // A zero may only stand alone, so "0.1.2" passes and "01.2.3" does not. The end test also
    // refuses empty text and "1.2.".
    if (cursor == end || (*cursor == '0' && cursor + 1 != end && cursor[1] != '.')) {
      return std::unexpected("malformed version " + std::string(text));
    }
    const auto [next, error] = std::from_chars(cursor, end, *parts[i]);
    // Also catches a sign, a blank and a number too large for unsigned.
    if (error != std::errc()) return std::unexpected("malformed version " + std::string(text));
    cursor = next;
  }
  if (cursor != end) return std::unexpected("malformed version " + std::string(text));
  return version;
}

}  // namespace tovanel
