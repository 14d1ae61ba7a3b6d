// The account commands as the pages reach them through the dispatcher.
#include <gtest/gtest.h>

#include "app/command_table.hpp"
#include "bridge/dispatcher.hpp"
#include "fakes/app_with_backend.hpp"
#include "fakes/reply_log.hpp"
#include "model/bootstrap_payload.hpp"

namespace tovanel {
namespace {

using nlohmann::json;
using testing::AppWithBackend;
using testing::ReplyLog;

// Sends the call as the main window and hands back its single reply, so the tests below can leave
// the window out.
ReplyLog::Reply call_once(Dispatcher& dispatcher, std::string name, json args) {
  return testing::call_once(dispatcher, CommandCall{std::move(name), std::move(args), "main"});
}

TEST(AccountCommandsDispatch, EachCommandRepliesInItsForm) {
  AppWithBackend data;
  // The sign-in and guest commands keep their data in the database, so it has to exist before the
  // first command runs.
  ASSERT_TRUE(init_database(data.app.database, data.dirs()));
  data.accept_logins("user-1");
  // This reply is an empty object, so the deviceType 2 expected from signup_pc cannot have come
  // from the backend.
  data.backend.set_json("/api/auth/signup-pc", 200, "{}");
  data.backend.set_json("/api/auth/check-id", 200, R"({"available":true})");
  data.backend.set_json("/api/auth/check-nickname", 200, R"({"duplicate":true})");
  data.backend.set_json("/api/desktop/install-report", 200, "{}");
  Dispatcher dispatcher(data.context(), command_table());

  struct Case {
    std::string name;
    json args;
    bool resolved;
    std::function<void(const std::string&)> check;
  };
  // The returned check runs long after this call has ended, so it captures both flags by value.
  const auto state_with = [](bool signed_in, bool guest) {
    return [=](const std::string& text) {
      const auto state = json::parse(text);
      EXPECT_EQ(state["signedIn"], signed_in) << text;
      EXPECT_EQ(state["isGuest"], guest) << text;
    };
  };
  const auto exactly = [](std::string expected) {
    return [expected](const std::string& text) { EXPECT_EQ(text, expected); };
  };
  // The rows share one application and run from top to bottom, so their order matters: logout
  // follows a sign-in that worked, and guest mode starts from the signed-out state. The first
  // login has an empty password and must fail without spoiling the second. A nickname the backend
  // calls a duplicate is answered with false, meaning not available.
  const std::vector<Case> cases{
      {"login",
       {{"email", "user-1"}, {"password", ""}},
       false,
       exactly(R"({"code":"AUTH_INPUT_MISSING"})")},
      {"login", {{"email", "user-1"}, {"password", "pw"}}, true, state_with(true, false)},
      {"report_install_info", json::object(), true, exactly("null")},
      {"check_user_id_available", {{"userId", "user-2"}}, true, exactly("true")},
      {"check_nickname_available", {{"nickname", "nick"}}, true, exactly("false")},
      {"logout", json::object(), true, state_with(false, false)},
      {"enter_guest_mode", json::object(), true, state_with(true, true)},
      {"signup_pc",
       {{"payload",
         {{"userId", "user-1"},
          {"password", "secret1"},
          {"name", "Kim"},
          {"nickname", "kimmy"},
          {"phoneNumber", "010"},
          {"region", "Seoul"}}}},
       true,
       [](const std::string& text) { EXPECT_EQ(json::parse(text)["deviceType"], 2) << text; }},
  };
  for (const auto& c : cases) {
    const auto reply = call_once(dispatcher, c.name, c.args);
    EXPECT_EQ(reply.resolved, c.resolved) << c.name << " " << reply.text;
    c.check(reply.text);
  }
  // Exactly one report: neither the sign-ins nor the other commands send one of their own.
  EXPECT_EQ(data.backend.requests_to("/api/desktop/install-report").size(), 1u);
}

// A sign-in the backend keeps waiting holds up no other command: the
// screensaver's PIN is answered while the sign-in is still held. Commands that
// wait on the backend, and the sign-out, still take their turns one at a time,
// in arrival order.
TEST(AccountCommandsDispatch, ASignInTheBackendHoldsKeepsNoOtherCommandWaiting) {
  AppWithBackend data;
  ASSERT_TRUE(init_database(data.app.database, data.dirs()));
  data.accept_logins("user-1");
  data.backend.set_json("/api/auth/check-id", 200, R"({"available":true})");
  Dispatcher dispatcher(data.context(), command_table());
  // Set before the backend is held, so that the later check has a PIN to compare with.
  ASSERT_TRUE(call_once(dispatcher, "set_screensaver_pin", {{"pin", "1234"}}).resolved);

  // From here the login request stays unanswered until release() is called.
  data.backend.hold("/api/auth/login");
  ReplyLog log;
  dispatcher.handle({"login", {{"email", "user-1"}, {"password", "pw"}}, "main"},
                    log.responder("login"));
  // Waiting until the request has arrived makes sure the sign-in is really under way. Without
  // this, the commands below could be answered before it started and the test would prove nothing.
  ASSERT_TRUE(data.backend.wait_for_requests("/api/auth/login"));
  dispatcher.handle({"check_user_id_available", {{"userId", "user-2"}}, "main"},
                    log.responder("check"));
  // A sign-out must not overtake the sign-in it undoes.
  dispatcher.handle({"logout", json::object(), "main"}, log.responder("logout"));
  // This call and the next come from a screensaver window, and they are handed over after the
  // check and the logout, so their early replies show that they passed both.
  dispatcher.handle({"verify_screensaver_pin", {{"pin", "1234"}}, "screensaver-0"},
                    log.responder("pin"));
  dispatcher.handle({"screensaver_active", json::object(), "screensaver-0"},
                    log.responder("active"));
  // The two screensaver replies must arrive although release() has not been called yet. If they
  // waited for the sign-in, they would be missing here.
  const auto early = log.wait_for(2);
  ASSERT_EQ(early.size(), 2u);
  EXPECT_EQ(early[0].tag, "pin");
  EXPECT_EQ(early[0].text, "true");
  EXPECT_EQ(early[1].tag, "active");
  // Both answered while the sign-in is held; the check waits behind it.
  EXPECT_TRUE(data.backend.requests_to("/api/auth/check-id").empty());
  // Neither the check nor the logout may have replied yet.
  EXPECT_EQ(log.replies().size(), 2u);

  data.backend.release("/api/auth/login");
  // Replies are logged as they come in, so places 2 to 4 show the order in which the waiting
  // commands finished, after the two screensaver replies at 0 and 1.
  const auto all = log.wait_for(5);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[2].tag, "login");
  EXPECT_TRUE(all[2].resolved) << all[2].text;
  EXPECT_EQ(all[3].tag, "check");
  EXPECT_EQ(all[3].text, "true");
  EXPECT_EQ(all[4].tag, "logout");
  // The sign-in succeeded first and the logout then undid it, so the final state is signed out. In
  // the reverse order the user would have ended up signed in.
  EXPECT_EQ(json::parse(all[4].text)["signedIn"], false) << all[4].text;
}

}  // namespace
}  // namespace tovanel
