// Keys given twice, noted while the text is parsed.
#include "common/json_doubled_keys.hpp"

#include <gtest/gtest.h>

#include <array>

#include "bridge/bridge_message.hpp"

namespace tovanel {
namespace {

TEST(DoubledKeys, AreNotedWithTheirPointers) {
  struct Case {
    const char* text;
    std::vector<std::string> doubled;
  };
  // Each doubled key is noted as a JSON pointer, with array positions as numbers. "/1/2/y~1~0" is
  // element 1, then its element 2, then the key "y/~", where "/" is written ~1 and "~" is written
  // ~0. The same key in two sibling objects is not doubled.
  const std::vector<Case> cases{
      {R"({"a":1,"b":2})", {}},
      {R"({"a":1,"a":2})", {"/a"}},
      {R"({"a":{"b":1,"b":2},"c":[0,{"d":1,"d":2}]})", {"/a/b", "/c/1/d"}},
      {R"([{"x":1},[1,2,{"y/~":1,"y/~":2}]])", {"/1/2/y~1~0"}},
      {R"({"o":{"k":1},"p":{"k":1}})", {}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_json_noting_doubled_keys(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->doubled_keys, c.doubled) << c.text;
  }
  EXPECT_FALSE(parse_json_noting_doubled_keys(R"({"a":1} x)"));
  // 1e999 is valid JSON grammar but too large for a double, and that fails the parse as well.
  EXPECT_FALSE(parse_json_noting_doubled_keys(R"({"a":1e999})"));
  EXPECT_EQ(json_pointer_key("y~1~0"), "y/~");
}

TEST(DoubledKeys, ARecordFailsOnlyOnItsOwnKeys) {
  static constexpr std::array<std::string_view, 2> kKeys{"id", "name"};
  EXPECT_EQ(parse_record_text(R"({"id":1,"id":2})", kKeys).error(), "duplicate field `id`");
  // Only a doubled key from kKeys at the top level of the record is an error; unknown keys, nested
  // objects and objects inside an array may repeat theirs.
  EXPECT_TRUE(parse_record_text(R"({"id":1,"x":2,"x":3})", kKeys));
  EXPECT_TRUE(parse_record_text(R"({"id":1,"inner":{"id":1,"id":2}})", kKeys));
  EXPECT_TRUE(parse_record_text(R"([{"id":1,"id":2}])", kKeys));
}

TEST(DoubledKeys, TheBridgeKeepsThoseOfTheArguments) {
  const auto call = decode_bridge_message(
      R"({"cmd":"signup_pc","cmd":"x","args":{"payload":{"userId":"a","userId":"b"},"k":1,"k":2}})",
      "main");
  ASSERT_TRUE(call) << call.error();
  // The pointers start at args, so it is "/k" and not "/args/k", and the doubled cmd of the
  // envelope is left out.
  EXPECT_EQ(call->doubled_keys, (std::vector<std::string>{"/payload/userId", "/k"}));
  // The last of the doubled values is the one kept.
  EXPECT_EQ(call->args["payload"]["userId"], "b");
}

}  // namespace
}  // namespace tovanel
