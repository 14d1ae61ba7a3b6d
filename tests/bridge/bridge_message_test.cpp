/*
 * Checks the text that crosses between the page and the native side, in both directions. Inbound,
 * decode_bridge_message turns raw JSON and a window label into a call with a name and an arguments
 * object, or into an error text. Outbound, replies and events are built by placing JSON that is
 * already written into a larger text, so what goes in must itself be valid. The listener registry
 * is tested apart from the scripts, through the ids it hands out.
 */
#include "bridge/bridge_message.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tovanel {
namespace {

TEST(BridgeMessage, DecodesCallsAndRefusesMalformedOnes) {
  const auto call =
      decode_bridge_message(R"({"cmd":"load_recent_photos","args":{"page":1}})", "main");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->name, "load_recent_photos");
  EXPECT_EQ(call->args, nlohmann::json({{"page", 1}}));
  EXPECT_EQ(call->window_label, "main");

  // Missing and null arguments both become an empty object, so argument readers can look up keys
  // without a special case.
  for (const char* no_args :
       {R"({"cmd":"get_bootstrap"})", R"({"cmd":"get_bootstrap","args":null})"}) {
    const auto empty = decode_bridge_message(no_args, "viewer");
    ASSERT_TRUE(empty) << no_args;
    EXPECT_EQ(empty->args, nlohmann::json::object());
  }
  // Arguments that are an array are refused, and so is -1e999, which is well-formed JSON but too
  // large for a double.
  for (const char* bad : {"", "[]", "{", R"({"args":{}})", R"({"cmd":""})", R"({"cmd":7})",
                          R"({"cmd":"x","args":[1]})", R"({"cmd":"x","args":{"n":-1e999}})"}) {
    EXPECT_FALSE(decode_bridge_message(bad, "main").has_value()) << bad;
  }
}

TEST(BridgeMessage, ReadsValuesAsTheJsonReaderDoes) {
  for (const char* args : {R"({"a":[1,-2,3.5,true,null,"x\u0000y"],"b":{"c":{}},"a2":[]})",
                           R"({"k":1,"k":{"v":[[2]]}})", R"({"사진":"가을","e":1e308})"}) {
    const auto call =
        decode_bridge_message(std::string(R"({"cmd":"c","args":)") + args + "}", "main");
    ASSERT_TRUE(call) << args;
    EXPECT_EQ(call->args, nlohmann::json::parse(args)) << args;
  }
}

// nested(2) is "[[]]": the innermost array is empty, so depth is exactly the number of levels
// added.
std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(BridgeMessage, RefusesNestingDeeperThanTheLimit) {
  // The message itself is the first level and its arguments the second.
  const std::size_t deepest = kMaxBridgeNesting - 2;
  const auto within =
      decode_bridge_message(R"({"cmd":"emit","args":{"payload":)" + nested(deepest) + "}}", "main");
  ASSERT_TRUE(within) << within.error();
  const nlohmann::json* inner = &within->args["payload"];
  // Starts at the outermost array, so deepest - 1 steps reach the innermost one, which must still
  // be there and empty.
  for (std::size_t level = 1; level < deepest; ++level) inner = &inner->at(0);
  EXPECT_EQ(*inner, nlohmann::json::array());

  const std::string refused_payload =
      "invalid args `payload` for command `emit`: nesting deeper than 128 levels";
  // The error names command and argument when the excess depth lies inside args and the message is
  // otherwise whole; the top-level key is blamed even if an object lies between. Depth elsewhere,
  // or a message cut short, is simply malformed. At 100000 levels, a reader recursing per level
  // could exhaust its stack before reporting anything.
  const struct {
    std::string message;
    std::string error;
  } cases[] = {
      {R"({"cmd":"emit","args":{"payload":)" + nested(deepest + 1) + "}}", refused_payload},
      {R"({"cmd":"emit","args":{"event":"x","payload":{"a":)" + nested(100000) + "}}}",
       refused_payload},
      // The name may come after the arguments.
      {R"({"args":{"first":1,"payload":)" + nested(200) + R"(,"last":[]},"cmd":"emit"})",
       refused_payload},
      {R"({"cmd":"emit","other":)" + nested(200) + "}", "malformed command message"},
      {nested(100000), "malformed command message"},
      {R"({"cmd":"emit","args":{"payload":)" + nested(200), "malformed command message"},
  };
  for (const auto& c : cases) {
    const auto call = decode_bridge_message(c.message, "main");
    ASSERT_FALSE(call.has_value()) << c.message.substr(0, 80);
    EXPECT_EQ(call.error(), c.error) << c.message.substr(0, 80);
  }
}

TEST(BridgeMessage, RefusesAMessageHoldingANul) {
  using namespace std::string_literals;
  // These must be std::string values: a plain C string would end at the NUL and hide what follows.
  for (const std::string& message :
       {R"({"cmd":"get_bootstrap"})"s + '\0' + "junk", R"({"cmd":"get_bootstrap)"s + '\0' + R"("})",
        R"({"cmd":"get_bootstrap"})"s + '\0'}) {
    const auto call = decode_bridge_message(message, "main");
    ASSERT_FALSE(call.has_value()) << message;
    EXPECT_EQ(call.error(), "malformed command message");
  }
}

// A resolved value is placed in the reply as JSON, with empty text standing for null. A rejection
// is carried as a string, so coded errors need a second parse on the page.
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
  // The name lands inside a quoted script string and the payload stands as an expression, so a
  // name with a quote or a payload with trailing text yields no script.
  EXPECT_FALSE(event_dispatch_script("a\");alert(1);(\"", "null").has_value());
  EXPECT_FALSE(event_dispatch_script("ok", "1);alert(2").has_value());
  EXPECT_FALSE(event_dispatch_script("", "null").has_value());

  EventListeners listeners;
  // Two listeners on one event get different ids, and the event counts as listened to until both
  // are gone. Removing an unknown one must be harmless.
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
