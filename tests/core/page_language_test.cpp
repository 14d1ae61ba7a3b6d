/*
 * Checks that page_language_query gives "&lang=" and the code for exactly ko, en, ja and zh, and
 * nothing for wrong case, a trailing space, a region suffix or extra query text.
 */
#include "core/page_language.hpp"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

TEST(PageLanguage, OnlyThePagesFourLanguagesAreAppended) {
  const struct {
    const char* language;
    const char* query;
  } cases[] = {
      {"ko", "&lang=ko"}, {"en", "&lang=en"}, {"ja", "&lang=ja"},
      {"zh", "&lang=zh"}, {"", ""},           {"KO", ""},
      {"fr", ""},         {"ko ", ""},        {"ko&screensaver=1", ""},
      {"en#viewer", ""},  {"zh-CN", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(page_language_query(c.language), c.query) << c.language;
}

}  // namespace
}  // namespace tovanel
