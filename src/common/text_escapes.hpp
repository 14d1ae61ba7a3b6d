#pragma once
// Bytes escaped within text. Percent-encoding writes every byte an encoding
// does not let pass as "%XX", two upper-case hex digits. Backslash escaping
// puts a backslash before each byte that would end or change the text it
// stands in, and writes a byte that may not stand there at all as "\x" with
// two lower-case hex digits.
#include <optional>
#include <string>
#include <string_view>

#include "common/byte_set.hpp"

namespace tovanel {

struct PercentEncoding {
  // Written as themselves; "%" never is, or the text could not be read back.
  ByteSet passes;
  // A blank as "+", as forms write it.
  bool blank_as_plus = false;
};

// The unreserved bytes of a URI: ASCII letters, digits, "-", ".", "_" and "~".
inline constexpr PercentEncoding kUriUnreservedEncoding{ByteSet::ascii_alphanumeric() |
                                                        ByteSet("-._~")};
// A URI's path: the unreserved bytes and "/".
inline constexpr PercentEncoding kUriPathEncoding{ByteSet::ascii_alphanumeric() | ByteSet("-._~/")};
// application/x-www-form-urlencoded: ASCII letters, digits and * - . _ pass,
// a blank becomes "+".
inline constexpr PercentEncoding kFormEncoding{ByteSet::ascii_alphanumeric() | ByteSet("*-._"),
                                               true};
// A field between blanks: everything passes but control bytes, the blank,
// DEL and "%".
inline constexpr PercentEncoding kBlankFreeEncoding{
    ~(ByteSet::range(0x00, 0x20) | ByteSet("\x7F%"))};

void append_percent_encoded(std::string& out, std::string_view text,
                            const PercentEncoding& encoding);
std::string percent_encoded(std::string_view text, const PercentEncoding& encoding);

// `encoded` with each "%XX" (either case) replaced by its byte; none when an
// escape is malformed.
std::optional<std::string> percent_decode(std::string_view encoded);

struct BackslashEscaping {
  // Written after a backslash.
  ByteSet escaped;
  // Written as themselves; a byte neither escaped nor passing as "\xhh".
  ByteSet passes = ByteSet::all();
};

// Text between double quotes: a backslash before each backslash and quote.
inline constexpr BackslashEscaping kQuotedTextEscaping{ByteSet("\\\"")};
// As kQuotedTextEscaping, and every byte that is not printable ASCII as "\xhh".
inline constexpr BackslashEscaping kQuotedAsciiEscaping{ByteSet("\\\""),
                                                        ByteSet::range(0x20, 0x7E)};
// Text between a shell's double quotes: a backslash before each quote,
// backtick, dollar sign and backslash.
inline constexpr BackslashEscaping kShellQuotedEscaping{ByteSet("\"`$\\")};
// Text between parentheses, as PDF's literal strings: a backslash before each
// backslash and parenthesis.
inline constexpr BackslashEscaping kParenthesizedEscaping{ByteSet("\\()")};

void append_backslash_escaped(std::string& out, std::string_view text,
                              const BackslashEscaping& escaping);
std::string backslash_escaped(std::string_view text, const BackslashEscaping& escaping);

}  // namespace tovanel
