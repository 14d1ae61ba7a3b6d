/*
 * Runs the settings commands directly against an AppWithData context, then compares up to five
 * traces: the reply, the in-memory state, the stored row, the schedule's recorded calls and the
 * shell's events. Two kinds of sign-in matter in the setup: load_account fills the in-memory
 * state, while store_sign_in leaves a stored user id, and the commands differ in which one they
 * need. Failures are arranged on the fixture before the call, so a test shows how far a command
 * got by which traces changed.
 */
#include "settings/settings_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/app_with_data.hpp"
#include "storage/db/user_records.hpp"

namespace tovanel {
namespace {

using testing::AppWithData;

std::string code_of(const CommandError& error) {
  return command_error_to_json(error);
}

// Reads the row back from the database, so a value that only reached memory is not mistaken for a
// saved one. A failed read records a test failure and then looks like a missing row; EXPECT is
// used because gtest's ASSERT macros cannot return from a function with a result.
std::optional<DesktopSettings> stored_settings(AppWithData& fixture, std::string_view user) {
  auto stored = fetch_desktop_settings(fixture.app.database, fixture.dirs(), user);
  EXPECT_TRUE(stored) << stored.error().message;
  return stored ? *stored : std::nullopt;
}

// A restart depends on the interval differing from the one in memory, not on its value: 1 to 1
// leaves the schedule alone, while 5 to 0 restarts it with interval=0.
TEST(SaveSettings, StoresWithWifiOffAndRestartsTheScheduleOnlyOnANewInterval) {
  const struct {
    std::uint32_t old_interval;
    std::uint32_t new_interval;
    bool restarted;
  } cases[] = {{1, 1, false}, {1, 5, true}, {5, 0, true}};
  for (const auto& c : cases) {
    AppWithData fixture;
    fixture.load_account("user-1");
    // The old interval exists in memory only, as no row has been written yet, so this is the value
    // the save has to compare with.
    fixture.edit_state([&](BootstrapPayload& p) { p.settings.interval_minutes = c.old_interval; });
    DesktopSettings sent = default_desktop_settings();
    sent.interval_minutes = c.new_interval;
    sent.wifi_only = true;
    // Unsorted and with a duplicate on purpose: the list must come back from memory and from the
    // row exactly as sent.
    sent.enabled_group_ids = {"g2", "g1", "g2"};
    sent.language = "ko";

    auto reply = save_settings(fixture.context(), sent);
    ASSERT_TRUE(reply) << code_of(reply.error());
    // Only wifi_only may differ from what was sent: true goes in, false must come out in all three
    // places.
    DesktopSettings expected = sent;
    expected.wifi_only = false;
    EXPECT_EQ(reply->settings, expected);
    EXPECT_EQ(fixture.state().settings, expected);
    EXPECT_EQ(stored_settings(fixture, "user-1"), expected);
    const auto calls = fixture.app.wallpaper_schedule.calls();
    if (c.restarted) {
      EXPECT_EQ(calls, std::vector<std::string>{"restart signed_in=true interval=" +
                                                std::to_string(c.new_interval)});
    } else {
      EXPECT_TRUE(calls.empty());
    }
    EXPECT_TRUE(fixture.app.shell.events().empty());
  }
}

// The in-memory state says guest but this test gives it no user id, so the row's key has to come
// from the stored sign-in.
TEST(SaveSettings, TheGuestWritesTheRowOfTheStoredUserId) {
  AppWithData fixture;
  fixture.store_sign_in("guest-local");
  fixture.edit_state([](BootstrapPayload& p) { p.signed_in = p.is_guest = true; });
  DesktopSettings sent = default_desktop_settings();
  sent.screensaver_idle_minutes = 5;
  ASSERT_TRUE(save_settings(fixture.context(), sent));
  EXPECT_EQ(stored_settings(fixture, "guest-local")->screensaver_idle_minutes, 5u);
}

// The new settings go into memory before the sign-in check, the data folder and the write, and a
// failure in these does not roll them back. The restart comes after them, so an error leaves the
// schedule untouched although memory already holds 30.
TEST(SaveSettings, FailuresAfterTheSwapKeepTheNewSettingsInMemory) {
  const struct {
    const char* name;
    std::function<void(AppWithData&)> arrange;
    const char* code;
  } cases[] = {
      {"signed out", [](AppWithData&) {}, R"({"code":"USER_NOT_SIGNED_IN"})"},
      {"write fails",
       [](AppWithData& f) {
         // A loaded account gets the save past the sign-in check, so the error reported is the
         // database's.
         f.load_account("user-1");
         f.fail_database();
       },
       R"({"code":"SETTINGS_SAVE_FAILED"})"},
      {"no data folder",
       [](AppWithData& f) {
         f.load_account("user-1");
         // A regular file cannot hold subfolders, so creating the data folder under this path must
         // fail.
         testing::write_file(f.home.path() / "file", "");
         f.app.env.set("APPDATA", (f.home.path() / "file").string());
       },
       R"({"code":"APP_DATA_INIT_FAILED"})"},
  };
  for (const auto& c : cases) {
    AppWithData fixture;
    c.arrange(fixture);
    DesktopSettings sent = default_desktop_settings();
    sent.interval_minutes = 30;
    auto reply = save_settings(fixture.context(), sent);
    ASSERT_FALSE(reply) << c.name;
    EXPECT_EQ(code_of(reply.error()), c.code) << c.name;
    EXPECT_EQ(fixture.state().settings.interval_minutes, 30u) << c.name;
    EXPECT_TRUE(fixture.app.wallpaper_schedule.calls().empty()) << c.name;
  }
}

TEST(SettingsCommands, APoisonedStateLockChangesNothing) {
  AppWithData fixture;
  fixture.store_sign_in("user-1");
  fixture.poison_state_lock();
  // The list is built before the loop body starts, so all four commands have met the same poisoned
  // lock by the first check. Even the plain read reports it.
  for (auto reply : {save_settings(fixture.context(), default_desktop_settings()),
                     accept_terms(fixture.context(), "v1"), mark_guide_shown(fixture.context()),
                     get_bootstrap(fixture.context())}) {
    ASSERT_FALSE(reply);
    EXPECT_EQ(code_of(reply.error()), R"({"code":"STATE_LOCK_FAILED"})");
  }
  EXPECT_TRUE(fixture.app.shell.events().empty());
}

// An empty version is still a version: it must stay distinct from an unset optional in the reply
// and after the trip through the database.
TEST(AcceptTerms, StoresTheTextAsGivenAndAnnouncesTheState) {
  AppWithData fixture;
  fixture.store_sign_in("user-1");
  auto reply = accept_terms(fixture.context(), "");
  ASSERT_TRUE(reply) << code_of(reply.error());
  EXPECT_EQ(reply->settings.terms_accepted_version, std::optional<std::string>(""));
  EXPECT_EQ(stored_settings(fixture, "user-1")->terms_accepted_version,
            std::optional<std::string>(""));
  const auto events = fixture.app.shell.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "bootstrap_updated");
  EXPECT_EQ(events[0].payload, bootstrap_json(*reply));
}

// A flag that is already set brings no early return, so two calls give two events.
TEST(MarkGuideShown, WritesAndAnnouncesAgainWhenAlreadyShown) {
  AppWithData fixture;
  fixture.store_sign_in("guest-local");
  ASSERT_TRUE(mark_guide_shown(fixture.context()));
  auto again = mark_guide_shown(fixture.context());
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->settings.guide_shown);
  EXPECT_TRUE(stored_settings(fixture, "guest-local")->guide_shown);
  EXPECT_EQ(fixture.app.shell.events_named("bootstrap_updated").size(), 2u);
}

TEST(AcceptTerms, AFailedWriteKeepsTheVersionInMemoryAndAnnouncesNothing) {
  AppWithData fixture;
  fixture.store_sign_in("user-1");
  // Makes the in-memory state signed in, so that get_bootstrap below can answer while the database
  // is failing.
  fixture.load_account("user-1");
  fixture.fail_database();
  auto reply = accept_terms(fixture.context(), "2026-01");
  ASSERT_FALSE(reply);
  EXPECT_EQ(code_of(reply.error()), R"({"code":"SETTINGS_SAVE_FAILED"})");
  EXPECT_TRUE(fixture.app.shell.events().empty());
  auto state = get_bootstrap(fixture.context());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->settings.terms_accepted_version, std::optional<std::string>("2026-01"));
}

TEST(AcceptTerms, WithoutAStoredSignInChangesNothing) {
  AppWithData fixture;
  fixture.load_account("user-1");  // the in-memory id does not count here
  for (auto reply : {accept_terms(fixture.context(), "v1"), mark_guide_shown(fixture.context())}) {
    ASSERT_FALSE(reply);
    EXPECT_EQ(code_of(reply.error()), R"({"code":"USER_NOT_SIGNED_IN"})");
  }
  // Unlike save_settings, these two look up the user before they touch the state, so a refusal
  // leaves the defaults in place.
  EXPECT_EQ(fixture.state().settings, default_desktop_settings());
}

TEST(GetBootstrap, SignedOutWithoutAStoredSignInTouchesNoData) {
  AppWithData fixture;
  auto reply = get_bootstrap(fixture.context());
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, signed_out_bootstrap());
  EXPECT_FALSE(std::filesystem::exists(fixture.data_root()));
  EXPECT_TRUE(fixture.app.wallpaper_schedule.calls().empty());
}

TEST(GetBootstrap, ASignedInStateIsAnsweredFromMemoryEvenAfterTheSignInIsGone) {
  AppWithData fixture;
  fixture.load_account("user-1");
  // A mark that exists only in memory: seeing Synced in the reply shows that the state was not
  // loaded anew.
  fixture.edit_state([](BootstrapPayload& p) { p.sync_status = SyncStatus::Synced; });
  const auto reply = get_bootstrap(fixture.context());
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->email, std::optional<std::string>("user-1"));
  EXPECT_EQ(reply->sync_status, SyncStatus::Synced);
  EXPECT_FALSE(std::filesystem::exists(fixture.data_root()));
}

TEST(PublishLoadedBootstrap, TheScheduleRestartsOnTheNewStateAfterTheLockIsReleased) {
  AppWithData fixture;
  BootstrapPayload loaded;
  loaded.signed_in = loaded.is_guest = true;
  loaded.settings.interval_minutes = 7;
  auto reply = publish_loaded_bootstrap(fixture.context(), loaded);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, loaded);
  EXPECT_EQ(fixture.state(), loaded);
  EXPECT_EQ(fixture.app.wallpaper_schedule.calls(),
            std::vector<std::string>{"restart signed_in=true interval=7"});

  // With the lock poisoned the new state cannot be put in place, and the schedule must not restart
  // on the old one.
  AppWithData poisoned;
  poisoned.poison_state_lock();
  ASSERT_FALSE(publish_loaded_bootstrap(poisoned.context(), loaded));
  EXPECT_TRUE(poisoned.app.wallpaper_schedule.calls().empty());
}

}  // namespace
}  // namespace tovanel
