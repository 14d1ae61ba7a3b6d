// The state commands as the pages reach them through the dispatcher.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/command_table.hpp"
#include "bridge/dispatcher.hpp"
#include "fakes/app_with_data.hpp"
#include "fakes/reply_log.hpp"
#include "model/bootstrap_payload.hpp"
#include "storage/db/database.hpp"

namespace tovanel {
namespace {

using nlohmann::json;
using testing::AppWithData;
using testing::ReplyLog;

// Sends one command through the dispatcher and returns its reply. The window defaults to "main"; a
// test of window permissions passes another name.
ReplyLog::Reply call_once(Dispatcher& dispatcher, std::string name, json args,
                          std::string window = "main") {
  return testing::call_once(dispatcher,
                            CommandCall{std::move(name), std::move(args), std::move(window)});
}

// The default settings in the JSON form a page sends, so a test can change or drop one field and
// keep the rest valid.
json settings_object() {
  return json::parse(serialize_desktop_settings(default_desktop_settings()).value());
}

// Each reply is a snapshot numbered after the one before.
TEST(StateCommandsDispatch, RepliesCarryTheWholeState) {
  AppWithData fixture;
  Dispatcher dispatcher(fixture.context(), command_table());
  json signed_out = json::parse(bootstrap_json(signed_out_bootstrap()));
  std::uint64_t number = 0;
  for (const char* name : {"get_bootstrap", "reset_development_data"}) {
    // The extra argument shows that a key the command does not know is no error.
    const auto reply = call_once(dispatcher, name, json{{"ignored", 1}});
    EXPECT_TRUE(reply.resolved) << name << reply.text;
    // The number is the one field that changes between the replies, 1 and then 2, so it is patched
    // into the expected object and the rest is compared whole.
    signed_out["snapshotNumber"] = ++number;
    EXPECT_EQ(json::parse(reply.text), signed_out) << name;
  }

  fixture.load_account("user-1");
  json settings = settings_object();
  settings["intervalMinutes"] = 15;
  const auto saved = call_once(dispatcher, "save_settings", json{{"settings", settings}});
  ASSERT_TRUE(saved.resolved) << saved.text;
  EXPECT_EQ(json::parse(saved.text)["settings"]["intervalMinutes"], 15);
  // Loading the account through the fixture takes no number, so the save gets 3.
  EXPECT_EQ(json::parse(saved.text)["snapshotNumber"], number + 1);
}

// Every state a command hands the page, as its reply or as a push, is numbered
// above every one handed out before it.
TEST(StateCommandsDispatch, EveryStateHandedOutIsNumberedAboveTheOnesBefore) {
  AppWithData fixture;
  ASSERT_TRUE(init_database(fixture.app.database, fixture.dirs()));
  // Both sign-ins are needed: accept_terms and mark_guide_shown go by the stored user id,
  // save_settings is served by the loaded account.
  fixture.store_sign_in("user-1");
  fixture.load_account("user-1");
  Dispatcher dispatcher(fixture.context(), command_table());
  // The order matters: the commands that fail without a sign-in come before logout.
  const std::pair<const char*, json> calls[] = {
      {"get_bootstrap", json::object()},
      {"save_settings", json{{"settings", settings_object()}}},
      {"accept_terms", json{{"version", "2026-06-26"}}},
      {"mark_guide_shown", json::object()},
      {"accept_gallery_license", json::object()},
      {"logout", json::object()},
      {"enter_guest_mode", json::object()},
      {"reset_development_data", json::object()},
  };
  std::uint64_t last = 0;
  // events_named returns the whole log on each call, so this index skips the pushes already
  // checked for earlier commands.
  std::size_t pushes_seen = 0;
  for (const auto& [name, args] : calls) {
    const auto reply = call_once(dispatcher, name, args);
    ASSERT_TRUE(reply.resolved) << name << ": " << reply.text;
    const auto pushes = fixture.app.shell.events_named("bootstrap_updated");
    // Pushes are checked before the reply of the same call, and each must be strictly higher than
    // the last number. With 4 as the last number, a push of 5 and a reply of 5 pass, and the next
    // push must be at least 6.
    for (; pushes_seen < pushes.size(); ++pushes_seen) {
      const auto number = json::parse(pushes[pushes_seen].payload)["snapshotNumber"];
      // A missing field reads as null here and stops the test before the conversion below.
      ASSERT_TRUE(number.is_number_unsigned()) << name << "'s push";
      EXPECT_GT(number.get<std::uint64_t>(), last) << name << "'s push";
      last = number.get<std::uint64_t>();
    }
    const auto number = json::parse(reply.text)["snapshotNumber"];
    ASSERT_TRUE(number.is_number_unsigned()) << name << ": " << reply.text;
    // A push of the very state replied shares its number.
    EXPECT_GE(number.get<std::uint64_t>(), last) << name;
    last = number.get<std::uint64_t>();
  }
}

TEST(StateCommandsDispatch, PhotoListsReplyWithTheirJsonForms) {
  AppWithData fixture;
  Dispatcher dispatcher(fixture.context(), command_table());
  const auto signed_out = call_once(dispatcher, "load_all_selected_photos", json::object());
  EXPECT_FALSE(signed_out.resolved);
  EXPECT_EQ(signed_out.text, R"({"code":"USER_NOT_SIGNED_IN"})");

  fixture.load_account("user-1");
  const auto empty_filter =
      call_once(dispatcher, "load_recent_photos",
                json::parse(R"({"page":2,"pageSize":1000,"selectedGroupIds":[]})"));
  ASSERT_TRUE(empty_filter.resolved) << empty_filter.text;
  // The page size of 1000 is cut to 50 and pages count from 1, so page 2 starts at (2 - 1) * 50 =
  // 50. The offset follows the reduced size, not the requested one. An empty group list selects no
  // photos and is not an error.
  EXPECT_EQ(empty_filter.text, R"({"photos":[],"totalCount":0,"offset":50,"limit":50})");
  ASSERT_TRUE(init_database(fixture.app.database, fixture.dirs()));
  const auto none = call_once(dispatcher, "load_group_selected_photos", json{{"groupId", "g"}});
  ASSERT_TRUE(none.resolved) << none.text;
  // This list is a bare array, without the counts that the paged reply carries.
  EXPECT_EQ(none.text, "[]");
}

// Arguments are read before the command runs, so one missing field refuses the whole object
// instead of falling back to a default.
TEST(StateCommandsDispatch, ASettingsObjectTheReaderRejectsNeverReachesTheBody) {
  AppWithData fixture;
  fixture.load_account("user-1");
  Dispatcher dispatcher(fixture.context(), command_table());
  json settings = settings_object();
  settings.erase("cacheLimitMb");
  const auto reply = call_once(dispatcher, "save_settings", json{{"settings", settings}});
  EXPECT_FALSE(reply.resolved);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // leaves the reader's own wording open.
  EXPECT_EQ(reply.text.rfind("invalid args `settings` for command `save_settings`: ", 0), 0u)
      << reply.text;
  EXPECT_NE(reply.text.find("cacheLimitMb"), std::string::npos) << reply.text;
  EXPECT_EQ(fixture.state().settings, default_desktop_settings());
  // The settings sent are otherwise the defaults, so the state alone would not reveal a save; the
  // absent data folder does.
  EXPECT_FALSE(std::filesystem::exists(fixture.data_root()));
}

// The refusal is decided by the calling window, and its text is a plain sentence instead of the
// JSON code that a failing command gives.
TEST(StateCommandsDispatch, ResetFromAnotherWindowIsRefused) {
  AppWithData fixture;
  fixture.store_sign_in("user-1");
  Dispatcher dispatcher(fixture.context(), command_table());
  const auto reply = call_once(dispatcher, "reset_development_data", json::object(), "viewer");
  EXPECT_FALSE(reply.resolved);
  EXPECT_EQ(reply.text, "Command reset_development_data not allowed by ACL");
  // The stored user id is still there, so the reset did not run before the refusal.
  EXPECT_TRUE(fixture.app.credentials.peek(kBackendUserIdAccount));
}

TEST(StateCommandsDispatch, GuideAssetPathRepliesWithAShippedPicture) {
  AppWithData fixture;
  Dispatcher dispatcher(fixture.context(), command_table());
  // The reply names a .webp file although "gif" was asked for, so the requested format does not
  // decide the extension; "ko" does appear in the file name.
  const auto reply =
      call_once(dispatcher, "guide_asset_path", json{{"lang", "ko"}, {"fmt", "gif"}});
  ASSERT_TRUE(reply.resolved) << reply.text;
  const auto path = json::parse(reply.text).get<std::string>();
  EXPECT_TRUE(path.ends_with("assets/images/quickstart_ko.webp")) << path;
  EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
}

}  // namespace
}  // namespace tovanel
