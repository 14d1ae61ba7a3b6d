/*
 * Runs the development reset on a filled installation and then looks at what is left on disk, in
 * the credential store, in memory and in the recorded wallpaper calls. Each test builds a fresh
 * app and fills it through one shared helper, so no test depends on another. Two entry points are
 * used: one really deletes, the other takes the deletion as a callback so that it can fail on
 * demand. Together the tests pin the sequence: the window label is checked before anything
 * changes, and the in-memory state is replaced after the deletion.
 */
#include "settings/development_reset.hpp"
#include "common/result.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/app_with_data.hpp"
#include "storage/db/user_records.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::AppWithData;

// A signed-in guest with a stored sign-in, a database and a cache file.
void arrange_used_installation(AppWithData& f) {
  f.app.credentials.put(kBackendUserIdAccount, "guest-local");
  f.app.credentials.put(kBackendAccessTokenAccount, "access");
  f.app.credentials.put(kBackendRefreshTokenAccount, "refresh");
  f.edit_state([](BootstrapPayload& p) {
    p.signed_in = p.is_guest = true;
    p.settings.guide_shown = true;
  });
  DesktopSettings stored = default_desktop_settings();
  stored.language = "ja";
  // ASSERT_TRUE returns from the enclosing function, which must be void, so this helper has no
  // result to hand back.
  ASSERT_TRUE(save_desktop_settings(f.app.database, f.dirs(), "guest-local", stored));
  testing::write_file(f.dirs().logs / "wallpaper.log", "line\n");
}

TEST(DevelopmentReset, ForgetsTheSignInAndTheDataButKeepsThePassphrase) {
  AppWithData fixture;
  arrange_used_installation(fixture);
  // Taken after the setup and required to exist, because comparing two missing passphrases at the
  // end would pass without proving anything.
  const auto passphrase = fixture.app.credentials.peek(kDatabasePassphraseAccount);
  ASSERT_TRUE(passphrase);
  // A link inside the data tree to the user's own pictures: they must survive.
  const fs::path pictures = fixture.home.path() / "Pictures";
  fs::create_directories(pictures);
  testing::write_file(pictures / "holiday.jpg", "jpeg");
  fs::create_directory_symlink(pictures, fixture.dirs().users / "linked-folder");

  auto reply = reset_development_data(fixture.context(), "main");
  ASSERT_TRUE(reply) << command_error_to_json(reply.error());
  EXPECT_EQ(*reply, signed_out_bootstrap());
  EXPECT_EQ(fixture.state(), signed_out_bootstrap());
  EXPECT_FALSE(fs::exists(fixture.data_root()));
  // The data root is gone but the picture keeps its content, so the link was removed as a link and
  // its target was not walked into.
  EXPECT_EQ(testing::read_file(pictures / "holiday.jpg"), "jpeg");
  for (auto account :
       {kBackendUserIdAccount, kBackendAccessTokenAccount, kBackendRefreshTokenAccount}) {
    EXPECT_FALSE(fixture.app.credentials.peek(account)) << account;
  }
  EXPECT_EQ(fixture.app.credentials.peek(kDatabasePassphraseAccount), passphrase);
  EXPECT_EQ(fixture.app.wallpaper_schedule.calls(), std::vector<std::string>{"stop"});
  EXPECT_TRUE(fixture.app.shell.events().empty());

  // The next operation makes a new, empty database with the kept passphrase.
  auto settings = fetch_desktop_settings(fixture.app.database, fixture.dirs(), "guest-local");
  ASSERT_TRUE(settings) << settings.error().message;
  // The read succeeds, and the optional inside it is empty: the row that held "ja" went away with
  // the old database.
  EXPECT_FALSE(*settings);
}

TEST(DevelopmentReset, AFailedDeletionKeepsTheStateButTheSignInIsGone) {
  AppWithData fixture;
  arrange_used_installation(fixture);
  fs::path asked;
  auto reply = reset_development_data_with(
      fixture.context(), "main", [&](const fs::path& folder) -> Result<void, std::string> {
        asked = folder;
        return std::unexpected(folder.string() + "/db: Device or resource busy");
      });
  ASSERT_FALSE(reply);
  // The callback's text becomes the error parameter unchanged, so the folder it was given shows up
  // in the JSON.
  EXPECT_EQ(command_error_to_json(reply.error()),
            R"({"code":"DEV_RESET_FAILED","params":{"error":")" + asked.string() +
                R"(/db: Device or resource busy"}})");
  EXPECT_EQ(asked, fixture.data_root());
  // The state is still the guest's although the credentials are gone and the schedule was stopped
  // once; those two steps are not rolled back.
  EXPECT_TRUE(fixture.state().is_guest);
  EXPECT_FALSE(fixture.app.credentials.peek(kBackendUserIdAccount));
  EXPECT_EQ(fixture.app.wallpaper_schedule.calls(), std::vector<std::string>{"stop"});
}

TEST(DevelopmentReset, OnlyTheMainWindowMayReset) {
  // The label is compared exactly: "Main" fails on its case and an empty label does not count as
  // the main window.
  for (const char* window : {"viewer", "screensaver-0", "", "Main"}) {
    AppWithData fixture;
    arrange_used_installation(fixture);
    auto reply = reset_development_data(fixture.context(), window);
    ASSERT_FALSE(reply) << window;
    EXPECT_EQ(command_error_to_json(reply.error()),
              R"({"code":"DEV_RESET_FAILED","params":{"error":"only the main window may reset )"
              R"(the data"}})");
    EXPECT_TRUE(fs::exists(fixture.dirs().logs / "wallpaper.log")) << window;
    EXPECT_TRUE(fixture.app.credentials.peek(kBackendUserIdAccount)) << window;
    EXPECT_TRUE(fixture.state().signed_in) << window;
    EXPECT_TRUE(fixture.app.wallpaper_schedule.calls().empty()) << window;
  }
}

TEST(DevelopmentReset, APoisonedStateLockIsReportedAfterTheDeletion) {
  AppWithData fixture;
  arrange_used_installation(fixture);
  fixture.poison_state_lock();
  auto reply = reset_development_data(fixture.context(), "main");
  ASSERT_FALSE(reply);
  EXPECT_EQ(command_error_to_json(reply.error()), R"({"code":"STATE_LOCK_FAILED"})");
  // Unlike a refused window, this error does not mean that nothing happened.
  EXPECT_FALSE(fs::exists(fixture.data_root()));
}

}  // namespace
}  // namespace tovanel
