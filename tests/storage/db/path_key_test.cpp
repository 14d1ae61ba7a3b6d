/*
 * Pins the comparison key of a path: backslashes become slashes, trailing separators go, only
 * ASCII letters are lowered, so Ä stays, and a doubled slash inside the path is kept.
 */
#include "storage/db/path_key.hpp"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

TEST(PathKey, SlashesTrailingSeparatorsAndAsciiCase) {
  struct Case {
    std::string path, key;
  };
  for (const Case& c : std::vector<Case>{{R"(C:\Data\W\\)", "c:/data/w"},
                                         {"/Home/Ä/x.JPG", "/home/Ä/x.jpg"},
                                         {R"(\/\)", ""},
                                         {"", ""},
                                         {"a//b/", "a//b"}}) {
    EXPECT_EQ(normalize_path_key(c.path), c.key) << c.path;
  }
}

}  // namespace
}  // namespace tovanel
