/*
 * Compares a viewer session's JSON as exact text: duplicate and empty playlist entries stay in
 * order, and the invalid UTF-8 byte ff becomes the replacement character, bytes ef bf bd.
 */
#include "model/viewer_session.hpp"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

TEST(ViewerSessionJson, CurrentThenPlaylistWithTextsAsGiven) {
  const struct {
    ViewerSession session;
    const char* json;
  } cases[] = {
      {{"/p/a.jpg", {}}, R"({"current":"/p/a.jpg","playlist":[]})"},
      {{"C:\\사진\\\"b\".png", {"x", "x", ""}},
       R"({"current":"C:\\사진\\\"b\".png","playlist":["x","x",""]})"},
      {{"/p/\xff.jpg", {"\n"}}, "{\"current\":\"/p/\xef\xbf\xbd.jpg\",\"playlist\":[\"\\n\"]}"},
  };
  for (const auto& c : cases) EXPECT_EQ(viewer_session_json(c.session), c.json);
}

}  // namespace
}  // namespace tovanel
