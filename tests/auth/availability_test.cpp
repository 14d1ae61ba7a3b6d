// The id and nickname checks against the fake backend.
#include "auth/availability.hpp"

#include <gtest/gtest.h>

#include "fakes/app_with_backend.hpp"

namespace tovanel {
namespace {

using testing::AppWithBackend;

TEST(Availability, BlankValuesAreRefusedAndOthersSentTrimmed) {
  AppWithBackend data;
  // The ideographic space U+3000 counts as blank just like an ASCII space, so this id is empty
  // once trimmed.
  EXPECT_EQ(text(check_user_id_available(data.context(), " \u3000 ").error()),
            R"({"code":"AUTH_USER_ID_REQUIRED"})");
  EXPECT_EQ(text(check_nickname_available(data.context(), "").error()),
            R"({"code":"AUTH_NICKNAME_REQUIRED"})");
  // Both refusals came before anything was sent to the backend.
  EXPECT_TRUE(data.backend.requests().empty());

  data.backend.set_json("/api/auth/check-id", 200, R"({"available":true})");
  // The body contradicts the status on purpose: 409 alone means taken, whatever the flag says.
  data.backend.set_json("/api/auth/check-nickname", 409, R"({"available":true})");
  // Comparing the result with true needs both a success and the right value, so an error fails
  // here as well.
  EXPECT_EQ(check_user_id_available(data.context(), "  user-1 "), true);
  EXPECT_EQ(check_nickname_available(data.context(), " 별명 "), false);
  EXPECT_EQ(data.backend.requests_to("/api/auth/check-id").at(0).body, R"({"userId":"user-1"})");
  EXPECT_EQ(data.backend.requests_to("/api/auth/check-nickname").at(0).body,
            R"({"nickname":"별명"})");
  EXPECT_EQ(data.backend.requests_to("/api/auth/check-id").at(0).header("Content-Type"),
            "application/json");
}

TEST(Availability, RepliesAreReadByStatusThenTheFirstUsableFlag) {
  struct Case {
    long status;
    std::string body;
    std::string expected;  // "true", "false" or the error's JSON text
  };
  // Leaves the params object open, so that a row can close it with }} or first add a status to it.
  const std::string key = R"("params":{"fieldKey":"labels.signup.nickname")";
  // The duplicate and exists flags count in reverse: exists false means available. With available
  // and duplicate both false the answer is false, because available is looked at first. A flag
  // that is not a boolean, such as "yes", is passed over for the next one. The bare value true is
  // valid JSON without a flag, while an empty body does not parse at all, hence the two different
  // codes.
  const std::vector<Case> cases{
      {409, "not json", "false"},
      {200, R"({"available":true})", "true"},
      {200, R"({"isDuplicate":true})", "false"},
      {200, R"({"exists":false})", "true"},
      {200, R"({"available":false,"duplicate":false})", "false"},
      {200, R"({"available":"yes","is_available":true})", "true"},
      {200, R"({"available":"yes"})",
       R"({"code":"AUTH_DUP_CHECK_AVAILABILITY_MISSING",)" + key + "}}"},
      {200, "true", R"({"code":"AUTH_DUP_CHECK_AVAILABILITY_MISSING",)" + key + "}}"},
      {200, "", R"({"code":"AUTH_DUP_CHECK_RESPONSE_INVALID",)" + key + "}}"},
      {404, R"({"available":true})",
       R"({"code":"AUTH_DUP_CHECK_FAILED",)" + key + R"(,"status":404}})"},
      {500, "", R"({"code":"AUTH_DUP_CHECK_FAILED",)" + key + R"(,"status":500}})"},
  };
  for (const auto& c : cases) {
    const auto result = parse_availability_response(
        HttpResponse{.status = c.status, .content_type = "", .body = c.body},
        "labels.signup.nickname");
    // Turns both outcomes into text, so one column of the table can hold an answer or an error.
    const std::string got = result ? std::string(*result ? "true" : "false") : text(result.error());
    EXPECT_EQ(got, c.expected) << c.status << " " << c.body;
  }
}

}  // namespace
}  // namespace tovanel
