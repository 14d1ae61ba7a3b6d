/*
 * Checks the exact JSON text written for a CommandError, and the text() form that also covers
 * plain failures. Parameters are attached by chained calls and come out sorted by key, whatever
 * order they were added in. Without parameters the "params" member is left out altogether.
 */
#include "common/command_error.hpp"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// The name only labels a failed comparison.
struct JsonCase {
  const char* name;
  CommandError error;
  std::string expected;
};

// Keys sort by byte value, so "Z" (0x5A) precedes "a" (0x61). In ill-formed values each stray byte
// becomes one U+FFFD, as \xff\xfe becomes two, while the cut-off sequence \xe2\x82 becomes a
// single one. An ill-formed key costs all parameters but keeps the code. The literal after \x01 is
// split because a following "d" would be read as a further hex digit.
TEST(CommandErrorJson, WritesExactText) {
  const JsonCase cases[] = {
      {"no params", CommandError("USER_NOT_SIGNED_IN"), R"({"code":"USER_NOT_SIGNED_IN"})"},
      {"sorted not inserted order",
       CommandError("SYNC_DOWNLOADING_THUMB")
           .with_param_u32("total", 12)
           .with_param_u64("current", 3),
       R"({"code":"SYNC_DOWNLOADING_THUMB","params":{"current":3,"total":12}})"},
      {"upper case before lower case",
       CommandError("X").with_param("b", "2").with_param("Z", "1").with_param("a", "0"),
       R"({"code":"X","params":{"Z":"1","a":"0","b":"2"}})"},
      {"second value wins",
       CommandError("X").with_param("error", "first").with_param("error", "second"),
       R"({"code":"X","params":{"error":"second"}})"},
      {"escapes",
       CommandError("X").with_param("error",
                                    "q\"b\\n\nc\x01"
                                    "d\x7f"),
       "{\"code\":\"X\",\"params\":{\"error\":\"q\\\"b\\\\n\\nc\\u0001d\x7f\"}}"},
      {"short escapes", CommandError("X").with_param_str("error", "\b\t\f\r\x1f"),
       R"({"code":"X","params":{"error":"\b\t\f\r\u001f"}})"},
      {"korean stays utf-8", CommandError("X").with_param("error", "사진 없음"),
       R"({"code":"X","params":{"error":"사진 없음"}})"},
      {"u16 is a number", CommandError("AUTH_LOGIN_FAILED").with_param_u16("status", 404),
       R"({"code":"AUTH_LOGIN_FAILED","params":{"status":404}})"},
      {"with_status is the same number", CommandError("AUTH_LOGIN_FAILED").with_status(404),
       R"({"code":"AUTH_LOGIN_FAILED","params":{"status":404}})"},
      {"u64 maximum", CommandError("X").with_param_u64("count", UINT64_MAX),
       R"({"code":"X","params":{"count":18446744073709551615}})"},
      {"ill-formed value keeps every parameter",
       CommandError("X").with_param("path", "/p/\xff\xfe.jpg").with_param("error", "gone"),
       "{\"code\":\"X\",\"params\":{\"error\":\"gone\",\"path\":\"/p/\uFFFD\uFFFD.jpg\"}}"},
      {"truncated sequence is one U+FFFD", CommandError("X").with_param("path", "a\xe2\x82"),
       "{\"code\":\"X\",\"params\":{\"path\":\"a\uFFFD\"}}"},
      {"ill-formed key falls back to the code", CommandError("X").with_param("\xff", "v"),
       R"({"code":"X"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(command_error_to_json(c.error), c.expected) << c.name;
  }
}

TEST(CommandErrorJson, ConversionLeavesValueUsable) {
  // Const, so the conversion can take nothing out of it; two conversions must give equal text.
  const auto error = CommandError("EXTERNAL_OPEN_FAILED").with_param("error", "no opener");
  EXPECT_EQ(command_error_to_json(error), command_error_to_json(error));
  EXPECT_EQ(error.code(), "EXTERNAL_OPEN_FAILED");
  EXPECT_EQ(error.params().size(), 1u);
}

TEST(CommandErrorText, PlainFailureIsItsTextAndCodedOneItsJson) {
  // The text looks like broken JSON on purpose: a plain failure is passed on as it stands, neither
  // parsed nor escaped, and its code is empty.
  const auto plain = CommandError::plain("{not json");
  EXPECT_TRUE(plain.is_plain());
  EXPECT_EQ(plain.code(), "");
  EXPECT_EQ(text(plain), "{not json");
  EXPECT_EQ(text(CommandError("X").with_param("error", "a")),
            R"({"code":"X","params":{"error":"a"}})");
  EXPECT_NE(CommandError::plain("a"), CommandError::plain("b"));
}

}  // namespace
}  // namespace tovanel
