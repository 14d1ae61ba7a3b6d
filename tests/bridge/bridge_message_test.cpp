#include "bridge/bridge_message.hpp"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

TEST(BridgeMessage, DecodesCallsAndRefusesMalformedOnes) {
  const auto call =
      decode_bridge_message(R"({"cmd":"load_recent_photos","args":{"page":1}})", "main");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->name, "load_recent_photos");
  EXPECT_EQ(call->args, nlohmann::json({{"page", 1}}));
  EXPECT_EQ(call->window_label, "main");

  for (const char* no_args :
       {R"({"cmd":"get_bootstrap"})", R"({"cmd":"get_bootstrap","args":null})"}) {
    const auto empty = decode_bridge_message(no_args, "viewer");
    ASSERT_TRUE(empty) << no_args;
    EXPECT_EQ(empty->args, nlohmann::json::object());
  }
  for (const char* bad : {"", "[]", "{", R"({"args":{}})", R"({"cmd":""})", R"({"cmd":7})",
                          R"({"cmd":"x","args":[1]})"}) {
    EXPECT_FALSE(decode_bridge_message(bad, "main").has_value()) << bad;
  }
}

TEST(BridgeMessage, RepliesKeepTheExactTexts) {
  EXPECT_EQ(bridge_reply_resolved(R"({"a":1})"), R"({"ok":true,"value":{"a":1}})");
  EXPECT_EQ(bridge_reply_resolved(""), R"({"ok":true,"value":null})");
  const auto rejected =
      nlohmann::json::parse(bridge_reply_rejected(R"({"code":"X","params":{"error":"a\"b"}})"));
  EXPECT_EQ(rejected["ok"], false);
  EXPECT_EQ(rejected["error"], R"({"code":"X","params":{"error":"a\"b"}})");
}

TEST(BridgeMessage, EventScriptsAndListeners) {
  EXPECT_EQ(event_dispatch_script("sync-progress", R"({"phase":"x"})").value(),
            "window.__TOVANEL_INTERNALS__&&window.__TOVANEL_INTERNALS__.dispatchEvent("
            "\"sync-progress\",{\"phase\":\"x\"});");
  EXPECT_FALSE(event_dispatch_script("a\");alert(1);(\"", "null").has_value());
  EXPECT_FALSE(event_dispatch_script("ok", "1);alert(2").has_value());
  EXPECT_FALSE(event_dispatch_script("", "null").has_value());

  EventListeners listeners;
  const auto first = listeners.listen("viewer-reload");
  const auto second = listeners.listen("viewer-reload");
  EXPECT_NE(first, second);
  listeners.unlisten("viewer-reload", first);
  EXPECT_TRUE(listeners.listens("viewer-reload"));
  listeners.unlisten("viewer-reload", second);
  EXPECT_FALSE(listeners.listens("viewer-reload"));
  listeners.unlisten("never", 9);
}

}  // namespace
}  // namespace tovanel
