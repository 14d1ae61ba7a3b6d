// Every escaping of the program on the same awkward texts: each one's output
// is held here byte for byte, so that none changes unseen.
#include "common/text_escapes.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace tovanel {
namespace {

using namespace std::string_view_literals;

// Each row holds a text and its eight expected outputs, in the order of the checks below. Texts
// and outputs with a null byte inside need the sv suffix, since a plain literal would end at that
// byte.
TEST(TextEscapes, EachEscapingWritesTheSameTextsItAlwaysWrote) {
  const struct {
    std::string_view text;
    // Percent-encodings.
    std::string_view uri_unreserved, uri_path, form, blank_free;
    // Backslash escapings.
    std::string_view quoted, quoted_ascii, shell_quoted, parenthesized;
  } cases[] = {
      {"az-AZ.09_~*+", "az-AZ.09_~%2A%2B", "az-AZ.09_~%2A%2B", "az-AZ.09_%7E*%2B", "az-AZ.09_~*+",
       "az-AZ.09_~*+", "az-AZ.09_~*+", "az-AZ.09_~*+", "az-AZ.09_~*+"},
      {"a b&c=d?e#f[g]h@i", "a%20b%26c%3Dd%3Fe%23f%5Bg%5Dh%40i",
       "a%20b%26c%3Dd%3Fe%23f%5Bg%5Dh%40i", "a+b%26c%3Dd%3Fe%23f%5Bg%5Dh%40i",
       "a%20b&c=d?e#f[g]h@i", "a b&c=d?e#f[g]h@i", "a b&c=d?e#f[g]h@i", "a b&c=d?e#f[g]h@i",
       "a b&c=d?e#f[g]h@i"},
      // UTF-8 is bytes like any other.
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf%C3%A9%20%E2%82%AC", "caf%C3%A9%20%E2%82%AC",
       "caf%C3%A9+%E2%82%AC", "caf\xC3\xA9%20\xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC",
       "caf\\xc3\\xa9 \\xe2\\x82\\xac", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
      // A "%" is always escaped by percent-encoding, escapes already there too.
      {"100%/x%41", "100%25%2Fx%2541", "100%25/x%2541", "100%25%2Fx%2541", "100%25/x%2541",
       "100%/x%41", "100%/x%41", "100%/x%41", "100%/x%41"},
      {"C:\\dir\\\"q\" (p) `$HOME`", "C%3A%5Cdir%5C%22q%22%20%28p%29%20%60%24HOME%60",
       "C%3A%5Cdir%5C%22q%22%20%28p%29%20%60%24HOME%60",
       "C%3A%5Cdir%5C%22q%22+%28p%29+%60%24HOME%60", "C:\\dir\\\"q\"%20(p)%20`$HOME`",
       "C:\\\\dir\\\\\\\"q\\\" (p) `$HOME`", "C:\\\\dir\\\\\\\"q\\\" (p) `$HOME`",
       "C:\\\\dir\\\\\\\"q\\\" (p) \\`\\$HOME\\`", "C:\\\\dir\\\\\"q\" \\(p\\) `$HOME`"},
      {"a\0b"sv, "a%00b", "a%00b", "a%00b", "a%00b", "a\0b"sv, "a\\x00b", "a\0b"sv, "a\0b"sv},
      {"\x01\t\n\r\x1F\x7F\x80\xFF", "%01%09%0A%0D%1F%7F%80%FF", "%01%09%0A%0D%1F%7F%80%FF",
       "%01%09%0A%0D%1F%7F%80%FF", "%01%09%0A%0D%1F%7F\x80\xFF", "\x01\t\n\r\x1F\x7F\x80\xFF",
       "\\x01\\x09\\x0a\\x0d\\x1f\\x7f\\x80\\xff", "\x01\t\n\r\x1F\x7F\x80\xFF",
       "\x01\t\n\r\x1F\x7F\x80\xFF"},
      {"", "", "", "", "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_encoded(c.text, kUriUnreservedEncoding), c.uri_unreserved) << c.text;
    // Differs from the encoding above in keeping "/", as "100%/x%41" shows.
    EXPECT_EQ(percent_encoded(c.text, kUriPathEncoding), c.uri_path) << c.text;
    // A blank becomes "+", so a real "+" has to become %2B. "*" stays and "~" is escaped, the
    // reverse of the two above.
    EXPECT_EQ(percent_encoded(c.text, kFormEncoding), c.form) << c.text;
    // Escapes blanks, control bytes and "%", and leaves other punctuation and bytes from 0x80 up
    // alone.
    EXPECT_EQ(percent_encoded(c.text, kBlankFreeEncoding), c.blank_free) << c.text;
    EXPECT_EQ(backslash_escaped(c.text, kQuotedTextEscaping), c.quoted) << c.text;
    // Besides the backslash and the double quote, control bytes and those from 0x7F up are written
    // as \x and two lowercase digits, so the output is printable ASCII.
    EXPECT_EQ(backslash_escaped(c.text, kQuotedAsciiEscaping), c.quoted_ascii) << c.text;
    // The backquote and "$" are escaped too, because a shell still expands them inside double
    // quotes.
    EXPECT_EQ(backslash_escaped(c.text, kShellQuotedEscaping), c.shell_quoted) << c.text;
    // Parentheses are escaped here in place of double quotes, which stay as they are.
    EXPECT_EQ(backslash_escaped(c.text, kParenthesizedEscaping), c.parenthesized) << c.text;
    // Decoding gives the text back; a form's "+" is the form's own to read.
    for (const auto encoded : {c.uri_unreserved, c.uri_path, c.blank_free}) {
      // Decoding is done once only: "x%2541" gives "x%41" and not "xA".
      EXPECT_EQ(percent_decode(encoded), c.text) << encoded;
    }
  }
}

}  // namespace
}  // namespace tovanel
