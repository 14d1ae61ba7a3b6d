#include "common/local_path_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tovanel {
namespace {

TEST(LocalPathText, UnicodePathsStayAndOthersBecomeUrisOfTheirBytes) {
  const struct {
    std::string path;
    std::string text;
  } cases[] = {
      {"/home/u/사진/a b#1%.jpg", "/home/u/사진/a b#1%.jpg"},
      {"/home/u/caf\xe9.jpg", "file:///home/u/caf%E9.jpg"},
      // Once a URI, every byte outside the plain set is escaped, UTF-8 or not.
      {"/사/\xff x%.jpg", "file:///%EC%82%AC/%FF%20x%25.jpg"},
      {"/a-b_c.d~e/\x80", "file:///a-b_c.d~e/%80"},
      // A relative name has no URI; it is shown as text.
      {"caf\xe9.jpg", "caf\xef\xbf\xbd.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(local_path_text(c.path), c.text) << c.path;
}

TEST(LocalPathText, EveryAbsolutePathComesBackAsItsOwnBytes) {
  for (const std::string path :
       {"/home/u/caf\xe9.jpg", "/\xff\xfe/\x01\x7f.png", "/a/%41/file%3A.jpg",
        "/home/u/file:///x.jpg", "/plain/사진.jpg", "/"}) {
    EXPECT_EQ(native_local_path(local_path_text(path)), path) << path;
  }
}

TEST(LocalPathText, TextsThatAreNoUriOfOursNameThemselves) {
  const struct {
    std::string text;
    std::string path;
  } cases[] = {
      {"/home/u/a.jpg", "/home/u/a.jpg"},
      {"file://localhost/x%41.jpg", "/xA.jpg"},
      {"file:///a%e9", "/a\xe9"},
      // Malformed, with a NUL, with a host or no path: taken as they are, so
      // opening them fails instead of naming some other file.
      {"file:///a%4", "file:///a%4"},
      {"file:///a%zz", "file:///a%zz"},
      {"file:///a%00b", "file:///a%00b"},
      {"file://host/a.jpg", "file://host/a.jpg"},
      {"file://", "file://"},
      {"relative/file:///a", "relative/file:///a"},
  };
  for (const auto& c : cases) EXPECT_EQ(native_local_path(c.text), c.path) << c.text;
}

TEST(LocalPathText, AreShownWithReplacementCharacters) {
  EXPECT_EQ(local_path_display("file:///home/u/caf%E9.jpg"), "/home/u/caf\xef\xbf\xbd.jpg");
  EXPECT_EQ(local_path_display("/home/u/사진.jpg"), "/home/u/사진.jpg");
}

}  // namespace
}  // namespace tovanel
