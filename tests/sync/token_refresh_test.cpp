// The token refresh against the fake backend, alone and racing the sign-in
// commands.
#include "sync/token_refresh.hpp"
#include "common/result.hpp"

#include <gtest/gtest.h>

#include <future>

#include "auth/sign_in.hpp"
#include "fakes/app_with_backend.hpp"

namespace tovanel {
namespace {

using namespace std::chrono_literals;
using testing::AppWithBackend;

// Runs refresh_backend_tokens against a fake backend and compares what it returns with what it
// leaves in the credential store. Each test stores an account, scripts the reply for
// /api/auth/refresh, calls refresh() and reads the values back through stored(). One
// AppWithBackend holds the app, its credentials and the backend, so accounts and replies carry
// over from one table row to the next unless the loop sets them again. The last test holds the
// reply back while another command changes the account.
struct RefreshFixture : ::testing::Test {
  AppWithBackend data;
  HttpClient client = HttpClient::create({.total_timeout = 30s}).value();

  // Blocks until the reply is in, so the racing test has to call it from a second thread. On
  // success the value is the new access token itself.
  Result<std::string, BackendFetchError> refresh() {
    return refresh_backend_tokens(data.context(), client);
  }
  // A missing entry gives nullopt and an empty one an empty string. The tests need the difference:
  // an empty refresh token in a reply is stored as such, while a sign-out leaves no entry.
  std::optional<std::string> stored(std::string_view account) {
    return data.app.credentials.peek(account);
  }
};

TEST_F(RefreshFixture, AReplyWithOnlyTheAccessTokenKeepsTheOldRefreshTokenSpacesIncluded) {
  // The spaces belong to the token: trimming it on sending would break the body check below,
  // trimming it in the store the last one.
  data.store_account("user-1", "old-access", " old-refresh ");
  data.backend.set_json("/api/auth/refresh", 200, R"({"backendAccessToken":"new-access"})");
  EXPECT_EQ(refresh(), "new-access");
  const auto sent = data.backend.requests_to("/api/auth/refresh");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"refreshToken":" old-refresh "})");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  // The refresh token in the body is enough; the old access token is not sent along.
  EXPECT_EQ(sent[0].header("Authorization"), std::nullopt);
  EXPECT_EQ(stored(kBackendUserIdAccount), "user-1");
  EXPECT_EQ(stored(kBackendAccessTokenAccount), "new-access");
  EXPECT_EQ(stored(kBackendRefreshTokenAccount), " old-refresh ");
}

TEST_F(RefreshFixture, RepliedValuesReplaceTheStoredOnesUnchanged) {
  struct Case {
    std::string body;
    std::string user, refresh_token;
  };
  // A null or absent refresh token keeps r1, while an empty string replaces it. The repeated x
  // sits inside a field the refresh does not use, so that reply still counts. In the array form
  // the access token comes first and the refresh token second.
  const std::vector<Case> cases{
      {R"({"backendAccessToken":"a2","backendRefreshToken":null,"tokenType":"mac"})", "user-1",
       "r1"},
      {R"({"backendAccessToken":"a2","backendRefreshToken":""})", "user-1", ""},
      {R"({"backendAccessToken":"a2","userId":"user-9","other":{"x":1,"x":2}})", "user-9", "r1"},
      {R"(["a2","r2",null,null])", "user-1", "r2"},
  };
  for (const auto& c : cases) {
    data.store_account("user-1", "a1", "r1");
    data.backend.set_json("/api/auth/refresh", 200, c.body);
    EXPECT_EQ(refresh(), "a2") << c.body;
    EXPECT_EQ(stored(kBackendUserIdAccount), c.user) << c.body;
    EXPECT_EQ(stored(kBackendAccessTokenAccount), "a2") << c.body;
    EXPECT_EQ(stored(kBackendRefreshTokenAccount), c.refresh_token) << c.body;
  }
}

TEST_F(RefreshFixture, FailuresChangeNothing) {
  struct Case {
    // nullopt means no entry in the store, as opposed to an entry of spaces.
    std::optional<std::string> stored_refresh;
    int status;
    std::string body;
    std::string expected;
  };
  // The status is judged before the body: the 401 row fails although its body holds a token. An
  // empty access token has a code of its own; null, a wrong type, a blank user id, a repeated key
  // and an array of three places instead of four are invalid replies.
  const std::vector<Case> cases{
      {std::nullopt, 200, "{}", R"({"code":"AUTH_REFRESH_TOKEN_NOT_FOUND"})"},
      {"   ", 200, "{}", R"({"code":"AUTH_REFRESH_TOKEN_NOT_FOUND"})"},
      {"r1", 401, R"({"backendAccessToken":"a2"})",
       R"({"code":"AUTH_TOKEN_REFRESH_FAILED","params":{"status":401}})"},
      {"r1", 500, "", R"({"code":"AUTH_TOKEN_REFRESH_FAILED","params":{"status":500}})"},
      {"r1", 200, R"({"backendAccessToken":""})", R"({"code":"AUTH_TOKEN_REFRESH_NO_TOKEN"})"},
      {"r1", 200, R"({"backendAccessToken":null})",
       R"({"code":"AUTH_TOKEN_REFRESH_RESPONSE_INVALID"})"},
      {"r1", 200, R"({"backendAccessToken":"a2","userId":"  "})",
       R"({"code":"AUTH_TOKEN_REFRESH_RESPONSE_INVALID"})"},
      {"r1", 200, R"({"backendAccessToken":"a2","tokenType":7})",
       R"({"code":"AUTH_TOKEN_REFRESH_RESPONSE_INVALID"})"},
      {"r1", 200, R"({"backendAccessToken":"a2","userId":5})",
       R"({"code":"AUTH_TOKEN_REFRESH_RESPONSE_INVALID"})"},
      {"r1", 200, R"({"backendAccessToken":"a2","backendAccessToken":"a3"})",
       R"({"code":"AUTH_TOKEN_REFRESH_RESPONSE_INVALID"})"},
      {"r1", 200, R"(["a2",null,null])", R"({"code":"AUTH_TOKEN_REFRESH_RESPONSE_INVALID"})"},
  };
  for (const auto& c : cases) {
    data.app.credentials.put(kBackendUserIdAccount, "user-1");
    data.app.credentials.put(kBackendAccessTokenAccount, "a1");
    // A row without a token has to delete the entry, because put() could only store some value.
    if (c.stored_refresh) {
      data.app.credentials.put(kBackendRefreshTokenAccount, *c.stored_refresh);
    } else {
      (void)data.app.credentials.remove(kCredentialService, kBackendRefreshTokenAccount);
    }
    // Requests add up over the rows, so only the difference shows whether this one sent anything.
    const auto requests_before = data.backend.requests().size();
    data.backend.set_reply("/api/auth/refresh", {.status = c.status, .body = c.body});
    const auto result = refresh();
    ASSERT_FALSE(result) << c.body;
    EXPECT_EQ(result.error().kind, BackendFetchError::Kind::Failed) << c.body;
    EXPECT_EQ(text(result.error().error), c.expected) << c.body;
    EXPECT_EQ(stored(kBackendAccessTokenAccount), "a1") << c.body;
    EXPECT_EQ(stored(kBackendRefreshTokenAccount), c.stored_refresh) << c.body;
    if (!c.stored_refresh || *c.stored_refresh == "   ") {
      EXPECT_EQ(data.backend.requests().size(), requests_before) << "nothing is sent";
    }
  }

  // No user id in the reply and none stored.
  (void)data.app.credentials.remove(kCredentialService, kBackendUserIdAccount);
  data.app.credentials.put(kBackendRefreshTokenAccount, "r1");
  // This reply would do if a user id were stored. With none on either side the new token has no
  // owner, and a1 stays.
  data.backend.set_json("/api/auth/refresh", 200, R"({"backendAccessToken":"a2"})");
  EXPECT_EQ(text(refresh().error().error), R"({"code":"AUTH_REFRESH_USER_ID_NOT_FOUND"})");
  EXPECT_EQ(stored(kBackendAccessTokenAccount), "a1");

  // The new address takes effect at the next refresh. Names under .invalid are reserved and never
  // resolve, so no server can answer.
  data.app.env.set("MYRTEL_BACKEND_URL", "http://example.invalid");
  const auto unreachable = refresh();
  ASSERT_FALSE(unreachable);
  // The service's own error for the page; the transport's text for the log.
  EXPECT_EQ(unreachable.error().kind, BackendFetchError::Kind::Unreachable);
  EXPECT_EQ(text(unreachable.error().error), R"({"code":"SERVICE_UNREACHABLE"})");
  EXPECT_FALSE(unreachable.error().cause.empty());
  // The cause is meant for the log, so the refresh token must not turn up in it.
  EXPECT_EQ(unreachable.error().cause.find("r1"), std::string::npos);
}

TEST_F(RefreshFixture, ALateReplyNeverUndoesASignOutOrJoinsAnotherSignIn) {
  struct Case {
    const char* meanwhile;
    std::function<void(AppContext&)> command;
    // What the command alone leaves in the store; neither late nor late-r may appear there.
    std::optional<std::string> user, access, refresh_token;
  };
  const std::vector<Case> cases{
      {"sign-out", [](AppContext& app) { ASSERT_TRUE(logout(app)); }, std::nullopt, std::nullopt,
       std::nullopt},
      {"guest mode", [](AppContext& app) { ASSERT_TRUE(enter_guest_mode(app)); }, "guest-local",
       std::nullopt, std::nullopt},
      {"sign-in", [](AppContext& app) { ASSERT_TRUE(login(app, "user-2", "pw")); }, "user-2",
       "access-1", "refresh-1"},
  };
  data.accept_logins("user-2");
  data.backend.set_json("/api/auth/refresh", 200,
                        R"({"backendAccessToken":"late","backendRefreshToken":"late-r"})");
  // Held before the first refresh starts, or its reply could arrive before the command has run.
  data.backend.hold("/api/auth/refresh");
  for (const auto& c : cases) {
    data.store_account("user-1", "a1", "r1");
    // Earlier rows have left their requests in the list, so the wait is for one more: 0 + 1 in the
    // first row, 1 + 1 in the second.
    const auto before = data.backend.requests_to("/api/auth/refresh").size();
    auto pending = std::async(std::launch::async, [this] { return refresh(); });
    // The command may run only once the request is out. Any sooner, and the refresh could start
    // from the changed account and there would be no race.
    ASSERT_TRUE(data.backend.wait_for_requests("/api/auth/refresh", before + 1)) << c.meanwhile;
    c.command(data.context());
    data.backend.release("/api/auth/refresh");
    // The refresh has to end before the reply is held again, or the new hold could catch this same
    // request.
    const auto result = pending.get();
    data.backend.hold("/api/auth/refresh");
    ASSERT_FALSE(result) << c.meanwhile;
    EXPECT_EQ(text(result.error().error), R"({"code":"AUTH_REFRESH_TOKEN_NOT_FOUND"})")
        << c.meanwhile;
    EXPECT_EQ(stored(kBackendUserIdAccount), c.user) << c.meanwhile;
    EXPECT_EQ(stored(kBackendAccessTokenAccount), c.access) << c.meanwhile;
    EXPECT_EQ(stored(kBackendRefreshTokenAccount), c.refresh_token) << c.meanwhile;
  }
  data.backend.release("/api/auth/refresh");
}

}  // namespace
}  // namespace tovanel
