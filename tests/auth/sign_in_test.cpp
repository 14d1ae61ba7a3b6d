// Sign-in, sign-out and guest mode against the fake backend.
#include "auth/sign_in.hpp"

#include <gtest/gtest.h>

#include "fakes/app_with_backend.hpp"
#include "storage/db/group_records.hpp"
#include "storage/db/user_records.hpp"

namespace tovanel {
namespace {

using nlohmann::json;
using testing::AppWithBackend;
using testing::error_code;

// Gives each test its own application with an empty database and a fake backend. The reference app
// is taken from data, which therefore has to be declared first.
struct SignInFixture : ::testing::Test {
  AppWithBackend data;
  AppContext& app = data.context();

  void SetUp() override { ASSERT_TRUE(init_database(data.app.database, data.dirs())); }

  void add_group(std::string_view user_id, std::string group_id) {
    GroupSummary group;
    group.group_id = std::move(group_id);
    group.group_name = "Trip";
    group.emoji = "home";
    group.group_type = "local";
    // A failed ASSERT in a helper leaves only the helper. The test goes on and is still marked as
    // failed.
    ASSERT_TRUE(upsert_group_masters(data.app.database, data.dirs(), user_id, {group}));
  }
  std::vector<std::string> group_ids(std::string_view user_id) {
    std::vector<std::string> ids;
    const auto groups = fetch_group_summaries(data.app.database, data.dirs(), user_id);
    EXPECT_TRUE(groups);
    // A failed fetch has been reported just above, and the empty list lets the loop run without
    // touching a missing value.
    for (const auto& group : groups.value_or(std::vector<GroupSummary>{}))
      ids.push_back(group.group_id);
    return ids;
  }
};

TEST_F(SignInFixture, RefusedSignInsAreClassifiedAndStoreNothing) {
  struct Case {
    int status;
    std::string body;
    std::string content_type;
    std::string expected;
  };
  // The text of the reply is looked at before the status: a 401 that says No Such User is an
  // unknown user, and a 500 that says Wrong PASSWORD is a wrong password, in whatever letter case.
  // Without a known phrase, 404 and 401 decide by themselves. Other statuses pass on the message
  // if the body is JSON and only the status if it is plain text.
  const std::vector<Case> cases{
      {404, "{}", "application/json", R"({"code":"AUTH_USER_NOT_FOUND"})"},
      {401, "No Such User", "text/plain", R"({"code":"AUTH_USER_NOT_FOUND"})"},
      {500, "Wrong PASSWORD", "text/plain", R"({"code":"AUTH_INVALID_PASSWORD"})"},
      {400, R"({"message":"\uc0ac\uc6a9\uc790\uac00 \uc5c6\uc2b5\ub2c8\ub2e4"})",
       "application/json", R"({"code":"AUTH_USER_NOT_FOUND"})"},
      {401, R"({"message":"expired"})", "application/json", R"({"code":"AUTH_INVALID_PASSWORD"})"},
      {500, R"({"message":"busy"})", "application/json",
       R"({"code":"AUTH_LOGIN_FAILED","params":{"message":"busy","status":500}})"},
      {500, "busy", "text/plain",
       R"({"code":"AUTH_LOGIN_FAILED_STATUS_ONLY","params":{"status":500}})"},
  };
  // An earlier account is in place, so the loop can show that a refused sign-in leaves it as it
  // was.
  data.store_account("old-user", "old-access", "old-refresh");
  for (const auto& c : cases) {
    data.backend.set_reply("/api/auth/login",
                           {.status = c.status, .body = c.body, .content_type = c.content_type});
    const auto result = login(app, "  user-1 ", " pass ");
    ASSERT_FALSE(result) << c.body;
    EXPECT_EQ(text(result.error()), c.expected) << c.status << " " << c.body;
    EXPECT_EQ(data.app.credentials.peek(kBackendUserIdAccount), "old-user") << c.body;
    EXPECT_EQ(data.app.credentials.peek(kBackendAccessTokenAccount), "old-access") << c.body;
  }
  // The body carries the trimmed id and the password as typed.
  const auto sent = data.backend.requests_to("/api/auth/login");
  // Stops here if a request is missing, because the next lines read the first one.
  ASSERT_EQ(sent.size(), cases.size());
  EXPECT_EQ(sent[0].body, R"({"userId":"user-1","password":" pass "})");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  // The stored access token must not go along with a sign-in.
  EXPECT_EQ(sent[0].header("Authorization"), std::nullopt);
  // Stored entries alone do not make the state signed in; only a sign-in that succeeds does.
  EXPECT_FALSE(data.state().signed_in);
}

TEST_F(SignInFixture, MissingInputAndTransportFailuresSendNothingSecret) {
  // Only the id is trimmed before the check for blanks, and the refusal comes before any request.
  EXPECT_EQ(text(login(app, " \t", "pw").error()), R"({"code":"AUTH_INPUT_MISSING"})");
  EXPECT_EQ(text(login(app, "user-1", "").error()), R"({"code":"AUTH_INPUT_MISSING"})");
  EXPECT_TRUE(data.backend.requests().empty());

  // An address the client refuses to use, so the sign-in ends without a reply and nothing may be
  // stored.
  data.app.env.set("MYRTEL_BACKEND_URL", "http://example.invalid");
  const auto refused = login(app, "user-1", "hunter2-secret");
  ASSERT_FALSE(refused);
  EXPECT_EQ(text(refused.error()), R"({"code":"SERVICE_UNREACHABLE"})");
  EXPECT_TRUE(data.store_is_empty());
}

TEST_F(SignInFixture, RepliesThatDoNotReadOrDoNotQualifyStoreNothing) {
  // Starts from a reply that would be accepted and changes one field, so a refusal can only be due
  // to that field.
  const auto reply_with = [](const char* key, json value) {
    json reply = AppWithBackend::login_reply("user-1");
    reply[key] = std::move(value);
    return reply.dump();
  };
  struct Case {
    std::string body;
    const char* code;
  };
  // Two kinds of refusal are kept apart. Replies of the wrong shape get
  // AUTH_LOGIN_RESPONSE_INVALID: a negative or fractional expiresIn, deviceType 256, a repeated
  // userId, arrays of four or seven values, or text after the JSON. Replies that read well but
  // cannot be used get a code of their own, such as expiresIn 0 or an empty refresh token. A blank
  // userId counts with the first kind.
  const std::vector<Case> cases{
      {reply_with("expiresIn", 0), "AUTH_TOKEN_EXPIRES_INVALID"},
      {reply_with("expiresIn", -1), "AUTH_LOGIN_RESPONSE_INVALID"},
      {reply_with("expiresIn", 1.5), "AUTH_LOGIN_RESPONSE_INVALID"},
      {reply_with("deviceType", 256), "AUTH_LOGIN_RESPONSE_INVALID"},
      {reply_with("userId", " \u3000"), "AUTH_LOGIN_RESPONSE_INVALID"},
      {reply_with("userId", 7), "AUTH_LOGIN_RESPONSE_INVALID"},
      {R"({"userId":"user-1","userId":"user-2","backendAccessToken":"a",)"
       R"("backendRefreshToken":"r","tokenType":"bearer","expiresIn":1})",
       "AUTH_LOGIN_RESPONSE_INVALID"},
      {reply_with("tokenType", "bearerx"), "AUTH_TOKEN_TYPE_UNSUPPORTED"},
      {reply_with("tokenType", " bearer"), "AUTH_TOKEN_TYPE_UNSUPPORTED"},
      {reply_with("backendRefreshToken", ""), "AUTH_LOGIN_NO_TOKEN"},
      {R"(["user-1","a","r","bearer"])", "AUTH_LOGIN_RESPONSE_INVALID"},
      {R"(["user-1","a","r","bearer",1,2,3])", "AUTH_LOGIN_RESPONSE_INVALID"},
      {reply_with("expiresIn", 1) + " x", "AUTH_LOGIN_RESPONSE_INVALID"},
  };
  for (const auto& c : cases) {
    data.backend.set_json("/api/auth/login", 200, c.body);
    const auto result = login(app, "user-1", "pw");
    ASSERT_FALSE(result) << c.body;
    EXPECT_EQ(error_code(result.error()), c.code) << c.body;
    // Checked after every row, since a sign-in stored too early would otherwise go unnoticed.
    EXPECT_TRUE(data.store_is_empty()) << c.body;
  }
  // No photo sync may be triggered for a sign-in that was refused.
  EXPECT_TRUE(data.app.photo_sync.calls().empty());
  EXPECT_FALSE(data.state().signed_in);
}

TEST_F(SignInFixture, TheSixValueArraySignsIn) {
  // The values stand for user id, access token, refresh token, token type, expiry and device type,
  // in this order. The token type is matched without regard to case.
  data.backend.set_json("/api/auth/login", 200, R"(["User-6","acc","ref","BeArEr",1,3])");
  const auto state = login(app, "user-6", "pw");
  ASSERT_TRUE(state) << state.error();
  // The spelling from the reply wins over the one typed: user-6 was sent and User-6 is kept, in
  // the state and in the store.
  EXPECT_EQ(state->user_name, "User-6");
  EXPECT_EQ(state->email, "User-6");
  EXPECT_EQ(state->device_type, 3);
  EXPECT_EQ(data.app.credentials.peek(kBackendUserIdAccount), "User-6");
  EXPECT_EQ(data.app.credentials.peek(kBackendAccessTokenAccount), "acc");
  EXPECT_EQ(data.app.credentials.peek(kBackendRefreshTokenAccount), "ref");
}

TEST_F(SignInFixture, TheStateIsReplacedBeforeTheRunIsTriggeredOnce) {
  data.accept_logins("user-1");
  const auto state = login(app, "user-1", "pw");
  ASSERT_TRUE(state) << state.error();
  EXPECT_TRUE(state->signed_in);
  EXPECT_FALSE(state->is_guest);
  EXPECT_EQ(state->sync_status, SyncStatus::Syncing);
  // The standard reply gives no device type and none is stored for this user yet.
  EXPECT_EQ(state->device_type, std::nullopt);
  EXPECT_EQ(data.state(), *state);
  // The recorded status is already syncing when the trigger arrives, which shows that the new
  // state was in place before the run was asked for. Were it set afterwards, it could overwrite
  // what the run reports.
  EXPECT_EQ(data.app.photo_sync.calls(),
            (std::vector<std::string>{"trigger user=user-1 status=syncing"}));
  // The run that starts restarts the schedule when it completes.
  EXPECT_EQ(data.app.wallpaper_schedule.calls(), (std::vector<std::string>{"stop"}));
}

TEST_F(SignInFixture, WithoutARunTheStateIsIdleAndTheScheduleRestartsOnce) {
  data.accept_logins("user-1");
  // The trigger is still called, but it reports that no run has started.
  data.app.photo_sync.set_starts_runs(false);
  const auto state = login(app, "user-1", "pw");
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(state->sync_status, SyncStatus::Idle);
  EXPECT_EQ(data.state().sync_status, SyncStatus::Idle);
  EXPECT_EQ(data.app.photo_sync.calls().size(), 1u);
  // No run will complete and restart the schedule, so the sign-in has to do it itself. Without the
  // restart it would stay stopped after the first call.
  EXPECT_EQ(data.app.wallpaper_schedule.calls(),
            (std::vector<std::string>{"stop", "restart signed_in=true interval=1"}));
}

TEST_F(SignInFixture, GuestRowsMoveOnlyFromGuestLocal) {
  struct Case {
    std::optional<std::string> stored_before;
    std::string signed_in_as;
    bool moves;
  };
  // Rows move only if the store named guest-local before the sign-in and the new user is someone
  // else. The moving case comes first, while the guest owns a single group. The later ones leave
  // theirs with the guest, so the count of 1 below might no longer hold after them.
  const std::vector<Case> cases{
      {"guest-local", "user-1", true},
      {std::nullopt, "user-2", false},
      {"someone", "user-3", false},
      {"guest-local", "guest-local", false},
  };
  const auto holds = [this](std::string_view user_id, const std::string& group) {
    const auto ids = group_ids(user_id);
    return std::find(ids.begin(), ids.end(), group) != ids.end();
  };
  for (const auto& c : cases) {
    // The name contains the user, so a group left over from an earlier case cannot be mistaken for
    // this one.
    const std::string group = "local-" + c.signed_in_as;
    add_group("guest-local", group);
    // Without a value the store is empty, because the logout at the end of the previous case
    // cleared it.
    if (c.stored_before) data.store_sign_in(*c.stored_before);
    data.accept_logins(c.signed_in_as);
    const auto state = login(app, c.signed_in_as, "pw");
    ASSERT_TRUE(state) << state.error();
    // Here the guest and the new user are the same, so there is one owner to ask and the group
    // must simply still be there.
    if (c.signed_in_as == "guest-local") {
      EXPECT_TRUE(holds("guest-local", group));
    } else {
      // For user-1 the group is now with user-1 and gone from the guest; for user-2 and user-3 it
      // is the other way round. Checking both sides catches a copy as well as a loss.
      EXPECT_EQ(holds(c.signed_in_as, group), c.moves) << c.signed_in_as;
      EXPECT_EQ(holds("guest-local", group), !c.moves) << c.signed_in_as;
      EXPECT_EQ(state->groups.size(), c.moves ? 1u : 0u) << c.signed_in_as;
    }
    (void)logout(app);
  }
}

TEST_F(SignInFixture, StartWithLoginIsRegisteredOnceAndOnlySavedWhenItWorks) {
  data.accept_logins("user-1");
  // Makes the first registration fail. The sign-in must succeed all the same.
  data.app.autostart.fails = true;
  auto first = login(app, "user-1", "pw");
  ASSERT_TRUE(first) << first.error();
  EXPECT_FALSE(first->settings.autostart_enabled);
  // Nothing was saved, so the next sign-in sees no earlier choice and tries again.
  EXPECT_EQ(fetch_desktop_settings(data.app.database, data.dirs(), "user-1").value(), std::nullopt);

  data.app.autostart.fails = false;
  auto second = login(app, "user-1", "pw");
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(second->settings.autostart_enabled);
  const auto stored = fetch_desktop_settings(data.app.database, data.dirs(), "user-1").value();
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->autostart_enabled);

  ASSERT_TRUE(login(app, "user-1", "pw"));
  // One failed call and one that worked make 2; the third sign-in found the saved value and made
  // none.
  EXPECT_EQ(data.app.autostart.calls, 2) << "a stored true is not registered again";
}

TEST_F(SignInFixture, AReplyDeviceTypeIsStoredAndAMissingOneKeepsTheStoredType) {
  json reply = AppWithBackend::login_reply("user-1");
  reply["deviceType"] = 2;
  data.backend.set_json("/api/auth/login", 200, reply.dump());
  ASSERT_EQ(login(app, "user-1", "pw")->device_type, 2);
  // A null device type counts as missing, not as a type to be stored.
  reply["deviceType"] = nullptr;
  data.backend.set_json("/api/auth/login", 200, reply.dump());
  // The reply no longer carries a type, so this 2 comes from the one saved by the first sign-in.
  EXPECT_EQ(login(app, "user-1", "pw")->device_type, 2);
  EXPECT_EQ(fetch_member_device_type(data.app.database, data.dirs(), "user-1"), 2);
}

TEST_F(SignInFixture, SignOutForgetsTheSignInAndKeepsTheData) {
  data.accept_logins("user-1");
  ASSERT_TRUE(login(app, "user-1", "pw"));
  // The second round signs out when nobody is signed in, which must give the same state and no
  // error.
  for (int round = 0; round < 2; ++round) {
    const auto state = logout(app);
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(*state, signed_out_bootstrap());
    EXPECT_EQ(data.state(), signed_out_bootstrap());
    EXPECT_TRUE(data.store_is_empty());
  }
  // One stop comes from the sign-in and one from each of the two sign-outs.
  EXPECT_EQ(data.app.wallpaper_schedule.calls(),
            (std::vector<std::string>{"stop", "stop", "stop"}));

  data.store_account("user-1", "a", "r");
  // The state can no longer be replaced after this, so the sign-out reports an error. The entries
  // must be gone even then, or the next start would find the account again.
  data.poison_state_lock();
  EXPECT_EQ(text(logout(app).error()), R"({"code":"STATE_LOCK_FAILED"})");
  EXPECT_TRUE(data.store_is_empty());
}

TEST_F(SignInFixture, GuestModeKeepsOnlyTheGuestIdAndRestartsTheSchedule) {
  // Guest mode starts over a full account, so the test can see that its tokens are removed.
  data.store_account("user-1", "a", "r");
  const auto state = enter_guest_mode(app);
  ASSERT_TRUE(state) << state.error();
  EXPECT_TRUE(state->signed_in);
  EXPECT_TRUE(state->is_guest);
  // No reply supplies this value: guest mode sets type 2 itself, and it is saved for guest-local
  // as checked below.
  EXPECT_EQ(state->device_type, 2);
  EXPECT_EQ(state->sync_status, SyncStatus::Idle);
  EXPECT_EQ(data.state(), *state);
  EXPECT_EQ(data.app.credentials.peek(kBackendUserIdAccount), "guest-local");
  EXPECT_EQ(data.app.credentials.peek(kBackendAccessTokenAccount), std::nullopt);
  EXPECT_EQ(data.app.credentials.peek(kBackendRefreshTokenAccount), std::nullopt);
  EXPECT_EQ(fetch_member_device_type(data.app.database, data.dirs(), "guest-local"), 2);
  // A single restart without a stop before it, as no photo sync is triggered whose end would
  // restart the schedule.
  EXPECT_EQ(data.app.wallpaper_schedule.calls(),
            (std::vector<std::string>{"restart signed_in=true interval=1"}));
  EXPECT_TRUE(data.app.photo_sync.calls().empty());
  EXPECT_TRUE(data.backend.requests().empty());

  struct Case {
    CredentialError error;
    const char* expected;
  };
  const std::vector<Case> cases{
      {CredentialError::no_access("locked"),
       R"({"code":"AUTH_KEYRING_OPEN_FAILED","params":{"storeKey":"labels.settings.userInfoStore"}})"},
      {CredentialError::failure("denied"),
       R"({"code":"AUTH_KEYRING_WRITE_FAILED","params":{"storeKey":"labels.settings.userInfoStore"}})"},
  };
  for (const auto& c : cases) {
    // Puts the account back for each case, since the previous one has emptied the store.
    data.store_account("user-1", "a", "r");
    data.app.credentials.fail_writes(kBackendUserIdAccount, c.error);
    EXPECT_EQ(text(enter_guest_mode(app).error()), c.expected);
    // The guest id could not be written, yet the old account's tokens must not stay behind: after
    // a failure nobody is signed in.
    EXPECT_TRUE(data.store_is_empty());
    // Keeps this error from reaching into the next case.
    data.app.credentials.clear_failures();
  }
}

}  // namespace
}  // namespace tovanel
