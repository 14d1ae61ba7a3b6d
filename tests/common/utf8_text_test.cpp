#include "common/utf8_text.hpp"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

TEST(Utf8Lossy, ReplacesEachIllFormedSequenceOnce) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain/사진.jpg", "plain/사진.jpg"},
      {"a\xff"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},  // cut-off sequence: one replacement
      {"\xE2\x82(", "\xEF\xBF\xBD("},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong lead bytes are never valid
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF0\x9F\x93\xB7", "\xF0\x9F\x93\xB7"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tovanel
