// A query's value is found by its whole key, the first pair that has it.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "common/url.hpp"

namespace tovanel {
namespace {

TEST(QueryValue, TheFirstPairWithTheWholeKey) {
  const struct {
    std::string_view query;
    std::string_view key;
    std::optional<std::string_view> expected;
  } cases[] = {
      {"fit=240", "fit", "240"},
      {"a=1&fit=240&fit=9", "fit", "240"},
      {"fit=", "fit", ""},
      {"fitting=240", "fit", std::nullopt},
      {"fit", "fit", std::nullopt},
      {"xfit=240", "fit", std::nullopt},
      {"a=1&&fit=%32", "fit", "%32"},
      {"", "fit", std::nullopt},
      {"X-Amz-Date=1&X-Amz-Signature=ab", "X-Amz-Signature", "ab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(query_value(c.query, c.key), c.expected) << c.query;
  }
}

}  // namespace
}  // namespace tovanel
