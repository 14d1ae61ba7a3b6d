// Sign-up against the fake backend, and its argument as the bridge reads it.
#include "auth/sign_up.hpp"

#include <gtest/gtest.h>

#include "app/command_table.hpp"
#include "bridge/bridge_message.hpp"
#include "bridge/dispatcher.hpp"
#include "fakes/app_with_backend.hpp"
#include "fakes/reply_log.hpp"
#include "storage/db/user_records.hpp"

namespace tovanel {
namespace {

using nlohmann::json;
using testing::AppWithBackend;
using testing::error_code;
using testing::ReplyLog;

// Baseline form that passes the checks: a six-character ID, a seven-character password, no blank
// field, and both optional IDs absent. The values are filled by position, so they follow the
// member order of SignupRequest. A fresh copy comes back per call, so a test can spoil one field
// without touching the next case.
SignupRequest form() {
  return {"user-1",        "secret1", "Kim",        "kimmy",
          "010-1234-5678", "Seoul",   std::nullopt, std::nullopt};
}

// Counts pieces, not bytes: repeat("가", 16) is 16 characters but 48 bytes in UTF-8, which is what
// lets the length tests tell the two apart.
std::string repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

struct SignUpFixture : ::testing::Test {
  AppWithBackend data;
  // Bound from data, so data has to stay declared above it.
  AppContext& app = data.context();

  void SetUp() override {
    // A fatal failure here makes the test framework skip the test body, so no test runs against a
    // database that was not set up.
    ASSERT_TRUE(init_database(data.app.database, data.dirs()));
    data.backend.set_json("/api/auth/signup-pc", 201, "");
  }
};

TEST_F(SignUpFixture, TheFormIsCheckedInOrderBeforeAnythingIsSent) {
  struct Case {
    std::function<void(SignupRequest&)> edit;
    const char* code;  // nullptr: the form passes
  };
  // The ID is measured after trimming and in characters: "  abcd  " counts 4 and is refused, while
  // 15 of the three-byte 가 pass and 16 do not. The password is measured as typed, so "abcd "
  // counts 5 and passes where "abcd" fails. A space, an ideographic space and a tab count as blank
  // in the required fields.
  const std::vector<Case> cases{
      {[](SignupRequest& r) { r.user_id = "  abcd  "; }, "AUTH_USER_ID_LENGTH"},
      {[](SignupRequest& r) { r.user_id = repeat("가", 16); }, "AUTH_USER_ID_LENGTH"},
      {[](SignupRequest& r) { r.password = "abcd"; }, "AUTH_PASSWORD_LENGTH"},
      {[](SignupRequest& r) { r.password = repeat("a", 21); }, "AUTH_PASSWORD_LENGTH"},
      {[](SignupRequest& r) {
         // The one case with two faults. The name's code has to win over the region's, which pins
         // the order of those checks.
         r.name = " ";
         r.region = "";
       },
       "AUTH_NAME_REQUIRED"},
      {[](SignupRequest& r) { r.nickname = "\u3000"; }, "AUTH_NICKNAME_REQUIRED"},
      {[](SignupRequest& r) { r.phone_number = ""; }, "AUTH_PHONE_REQUIRED"},
      {[](SignupRequest& r) { r.region = "\t"; }, "AUTH_REGION_REQUIRED"},
      {[](SignupRequest& r) { r.user_id = repeat("가", 15); }, nullptr},
      {[](SignupRequest& r) { r.password = repeat("비", 20); }, nullptr},
      {[](SignupRequest& r) { r.password = "abcd "; }, nullptr},
  };
  for (const auto& c : cases) {
    SignupRequest request = form();
    c.edit(request);
    data.backend.set_json("/api/auth/signup-pc", 409, R"({"message":"taken"})");
    const auto result = signup_pc(app, request);
    ASSERT_FALSE(result);
    // A form that passes reaches the backend, which refuses it here.
    EXPECT_EQ(error_code(result.error()), c.code ? c.code : "AUTH_SIGNUP_FAILED")
        << request.user_id << " / " << request.password;
  }
  // Three rows carry nullptr, so three requests are expected. One more would mean a refused form
  // had still been sent.
  EXPECT_EQ(data.backend.requests_to("/api/auth/signup-pc").size(), 3u);
  EXPECT_TRUE(data.backend.requests_to("/api/auth/login").empty());
}

// The typed ID and the trimmed ID part ways here: the sign-up body keeps the spaces, while the
// sign-in that follows and the device type row use "abcde".
TEST_F(SignUpFixture, TheIdIsSentAsTypedAndTypeTwoLandsUnderTheStoredId) {
  data.accept_logins("abcde");
  SignupRequest request = form();
  request.user_id = " abcde ";
  const auto state = signup_pc(app, request);
  ASSERT_TRUE(state) << state.error();

  const auto sent = data.backend.requests_to("/api/auth/signup-pc");
  ASSERT_EQ(sent.size(), 1u);
  // Compared as text, so the order of the keys counts, and so does the absence of linkedId and
  // referrerId when the form leaves them unset.
  EXPECT_EQ(sent[0].body,
            R"({"userId":" abcde ","password":"secret1","name":"Kim","nickname":"kimmy",)"
            R"("phoneNumber":"010-1234-5678","region":"Seoul"})");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  EXPECT_EQ(sent[0].header("Authorization"), std::nullopt);
  EXPECT_EQ(data.backend.requests_to("/api/auth/login").at(0).body,
            R"({"userId":"abcde","password":"secret1"})");

  // Type 2 has to show up in the returned state, in the shared state and in the database. The row
  // is looked up under both spellings, and the one with spaces must find nothing.
  EXPECT_EQ(state->device_type, 2);
  EXPECT_EQ(data.state().device_type, 2);
  EXPECT_EQ(fetch_member_device_type(data.app.database, data.dirs(), "abcde"), 2);
  EXPECT_EQ(fetch_member_device_type(data.app.database, data.dirs(), " abcde "), std::nullopt);
}

TEST_F(SignUpFixture, LinkedAndReferrerIdsAreSentOnlyWhenGiven) {
  data.accept_logins("user-1");
  SignupRequest request = form();
  // An empty string still counts as given and is sent as "". Leaving the key out takes
  // std::nullopt, as in form().
  request.linked_id = "";
  request.referrer_id = "friend";
  ASSERT_TRUE(signup_pc(app, request));
  EXPECT_EQ(
      data.backend.requests_to("/api/auth/signup-pc").at(0).body,
      R"({"userId":"user-1","password":"secret1","name":"Kim","nickname":"kimmy",)"
      R"("phoneNumber":"010-1234-5678","region":"Seoul","linkedId":"","referrerId":"friend"})");
}

TEST_F(SignUpFixture, RefusedSignUpsCarryTheServersWords) {
  // 300 characters in 600 bytes. The expected message keeps 200 characters, 150 of 가 and 50 of b.
  // A cut at 200 bytes would end inside the 67th 가.
  const std::string long_body = repeat("가", 150) + repeat("b", 150);
  struct Case {
    int status;
    std::string body;
    std::string expected;
  };
  // The message comes from the JSON member if there is one, otherwise from the body with its outer
  // spaces trimmed and its length cut. An empty body leaves no words to pass on, so a different
  // code goes out with the status alone.
  const std::vector<Case> cases{
      {409, R"({"message":"아이디 중복"})",
       R"({"code":"AUTH_SIGNUP_FAILED","params":{"message":"아이디 중복","status":409}})"},
      {500, "  " + long_body + "  ",
       R"({"code":"AUTH_SIGNUP_FAILED","params":{"message":")" + repeat("가", 150) +
           repeat("b", 50) + R"(","status":500}})"},
      {502, "", R"({"code":"AUTH_SIGNUP_FAILED_STATUS_ONLY","params":{"status":502}})"},
  };
  for (const auto& c : cases) {
    // Sent as text/plain even for the JSON body, so finding the message must not depend on the
    // content type.
    data.backend.set_reply("/api/auth/signup-pc",
                           {.status = c.status, .body = c.body, .content_type = "text/plain"});
    const auto result = signup_pc(app, form());
    ASSERT_FALSE(result);
    EXPECT_EQ(text(result.error()), c.expected) << c.status;
  }
  EXPECT_TRUE(data.backend.requests_to("/api/auth/login").empty());
}

// The 201 from SetUp stands, so the sign-up itself succeeds and the sign-in after it fails. The
// caller gets the sign-in's error, and nothing of the half-finished session may be stored.
TEST_F(SignUpFixture, ARefusedSignInAfterwardsIsTheReplyAndWritesNoDeviceType) {
  data.backend.set_json("/api/auth/login", 401, "{}");
  const auto result = signup_pc(app, form());
  ASSERT_FALSE(result);
  EXPECT_EQ(text(result.error()), R"({"code":"AUTH_INVALID_PASSWORD"})");
  EXPECT_EQ(fetch_member_device_type(data.app.database, data.dirs(), "user-1"), std::nullopt);
  EXPECT_TRUE(data.store_is_empty());
}

// In the object form a null linkedId and a missing referrerId both read as absent, and the unknown
// key is ignored. The array form goes by position, so the eighth value is the referrer, and seven
// values are refused even though the last one is optional.
TEST(SignupArgument, ReadsAnObjectOrEightValues) {
  const SignupRequest expected = form();
  const auto object = parse_signup_request(
      json::parse(R"({"userId":"user-1","password":"secret1","name":"Kim","nickname":"kimmy",)"
                  R"("phoneNumber":"010-1234-5678","region":"Seoul","linkedId":null,"extra":1})"));
  ASSERT_TRUE(object) << object.error();
  EXPECT_EQ(*object, expected);
  const auto array = parse_signup_request(
      json::parse(R"(["user-1","secret1","Kim","kimmy","010-1234-5678","Seoul",null,"r"])"));
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(array->referrer_id, "r");
  EXPECT_FALSE(parse_signup_request(json::parse(R"(["a","b","c","d","e","f",null])")));
}

// A parsed object holds one value per key, so the doubled userId shows only in the raw text. These
// cases therefore go through decode_bridge_message instead of building the call from parsed JSON.
TEST(SignupArgument, TheBridgeRefusesAMissingDoubledOrWrongMember) {
  testing::TestApp app;
  Dispatcher dispatcher(app.context, command_table());
  // Names the command's one argument, `payload`. The member at fault inside it appears in the
  // reason alone.
  const std::string prefix = "invalid args `payload` for command `signup_pc`: ";
  struct Case {
    std::string payload;
    std::string reason;
  };
  const std::vector<Case> cases{
      {R"({"userId":"a","userId":"b","password":"p","name":"n","nickname":"k",)"
       R"("phoneNumber":"1","region":"r"})",
       "duplicate field `userId`"},
      {R"({"password":"p","name":"n","nickname":"k","phoneNumber":"1","region":"r"})",
       "missing field `userId`"},
      {R"("user-1")", "invalid type, expected struct SignupRequest"},
      {R"({"userId":"a","password":"p","name":"n","nickname":"k","phoneNumber":1,"region":"r"})",
       "`phoneNumber` is not a string"},
  };
  for (const auto& c : cases) {
    // The payload is pasted in as JSON text, so the third case, with its own quotes, arrives as a
    // JSON string.
    auto call = decode_bridge_message(R"({"cmd":"signup_pc","args":{"payload":)" + c.payload + "}}",
                                      "main");
    ASSERT_TRUE(call) << call.error();
    ReplyLog log;
    dispatcher.handle(std::move(*call), log.responder());
    const auto replies = log.wait_for(1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_FALSE(replies[0].resolved);
    EXPECT_EQ(replies[0].text, prefix + c.reason);
  }
}

}  // namespace
}  // namespace tovanel
