// The "thumbnail-ready" announcement.
#include "core/thumbnail_events.hpp"

#include <gtest/gtest.h>

#include "fakes/test_app.hpp"

namespace tovanel {
namespace {

TEST(ThumbnailReadyEvent, CarriesTheIdsAndPathInOrder) {
  testing::TestApp app;
  std::string path = "/t/\"p\".jpg";
  emit_thumbnail_ready(app.context, "p1", "g1", path);
  // Cleared before the events are read, so the payload matches only if it kept its own copy of the
  // path, whose quotes must come out escaped.
  path.clear();
  const auto events = app.shell.events_named("thumbnail-ready");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, R"({"photoId":"p1","groupId":"g1","thumbnailPath":"/t/\"p\".jpg"})");
}

}  // namespace
}  // namespace tovanel
