// The gallery offer's answer and default folder, against a real database file.
#include "gallery/gallery_consent.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>

#include "app/command_table.hpp"
#include "bridge/dispatcher.hpp"
#include "common/local_path_text.hpp"
#include "fakes/app_with_data.hpp"
#include "fakes/reply_log.hpp"
#include "gallery/gallery_folders.hpp"
#include "storage/db/database.hpp"
#include "storage/db/user_records.hpp"

namespace tovanel {
namespace {

using testing::AppWithData;

// Reads the row back through the database instead of the state, so a test can tell what was saved
// from what is only in memory. A failed fetch and a missing row both record a test failure and
// give false. A false without a failure therefore means a stored row whose flag is off. EXPECT is
// used because the ASSERT macros need a function that returns void.
bool stored_flag(AppWithData& fixture, std::string_view user) {
  auto stored = fetch_desktop_settings(fixture.app.database, fixture.dirs(), user);
  EXPECT_TRUE(stored && *stored);
  return stored && *stored && (*stored)->gallery_license_accepted;
}

TEST(AcceptGalleryLicense, TheFlagIsInTheReplyTheEventAndTheStoredRow) {
  AppWithData fixture;
  fixture.store_sign_in("user-1");
  fixture.load_account("user-1");
  for (int round = 1; round <= 2; ++round) {  // a second call stores and announces again
    const auto reply = accept_gallery_license(fixture.context());
    ASSERT_TRUE(reply) << command_error_to_json(reply.error());
    EXPECT_TRUE(reply->settings.gallery_license_accepted);
    // The reply has to match the whole state, not just the flag, so it must be built after the
    // change.
    EXPECT_EQ(*reply, fixture.state());
    const auto events = fixture.app.shell.events_named("bootstrap_updated");
    // The recorded events add up over the rounds, so round 2 expects two. The ASSERT also guards
    // the back() call below, which needs a non-empty list.
    ASSERT_EQ(events.size(), static_cast<std::size_t>(round));
    EXPECT_EQ(events.back().payload, bootstrap_json(*reply));
    // The line above builds both sides with bootstrap_json, so it would not notice a renamed key.
    // This one pins the key as the payload spells it.
    EXPECT_TRUE(nlohmann::json::parse(events.back().payload)["settings"]["galleryLicenseAccepted"]);
    EXPECT_TRUE(stored_flag(fixture, "user-1"));
  }
}

TEST(AcceptGalleryLicense, AFailedSaveKeepsTheFlagInMemoryOnly) {
  AppWithData fixture;
  fixture.store_sign_in("user-1");
  // The default row has to be stored before the failure starts. Without it the last check would
  // find no row at all, which stored_flag reports as a failure.
  ASSERT_TRUE(save_desktop_settings(fixture.app.database, fixture.dirs(), "user-1",
                                    default_desktop_settings()));
  fixture.fail_database();
  const auto reply = accept_gallery_license(fixture.context());
  ASSERT_FALSE(reply);
  const auto error = nlohmann::json::parse(command_error_to_json(reply.error()));
  EXPECT_EQ(error["code"], "GALLERY_LICENSE_SAVE_FAILED");
  EXPECT_NE(error["params"]["error"].get<std::string>().find("keyring is locked"),
            std::string::npos)
      << error;
  // A failed save announces nothing, although the flag in memory is already set and stays set.
  EXPECT_TRUE(fixture.app.shell.events().empty());
  EXPECT_TRUE(fixture.state().settings.gallery_license_accepted);
  // The failure must be lifted before the row is read back, or the read would fail too and prove
  // nothing about what was stored.
  fixture.app.credentials.clear_failures();
  EXPECT_FALSE(stored_flag(fixture, "user-1"));
}

TEST(AcceptGalleryLicense, EarlierFailuresChangeNothing) {
  const struct {
    const char* name;
    std::function<void(AppWithData&)> arrange;
    // Holds the complete error text, so a case also fails if the error gains parameters.
    const char* code;
  } cases[] = {
      {"no stored sign-in", [](AppWithData& f) { f.load_account("user-1"); },
       R"({"code":"USER_NOT_SIGNED_IN"})"},
      {"no data folder",
       [](AppWithData& f) {
         f.store_sign_in("user-1");
         // APPDATA names a regular file here, and no folder can be created beneath a file, so
         // setting up the data folder has to fail.
         testing::write_file(f.home.path() / "file", "");
         f.app.env.set("APPDATA", (f.home.path() / "file").string());
       },
       R"({"code":"APP_DATA_INIT_FAILED"})"},
      {"a failed state lock",
       [](AppWithData& f) {
         f.store_sign_in("user-1");
         f.poison_state_lock();
       },
       R"({"code":"STATE_LOCK_FAILED"})"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh fixture, so a poisoned lock or a changed environment cannot
    // leak into the next one.
    AppWithData fixture;
    c.arrange(fixture);
    const auto reply = accept_gallery_license(fixture.context());
    ASSERT_FALSE(reply) << c.name;
    EXPECT_EQ(command_error_to_json(reply.error()), c.code) << c.name;
    EXPECT_TRUE(fixture.app.shell.events().empty()) << c.name;
    // With the lock poisoned the state is not read back; that case is judged by its error and the
    // absence of events.
    if (std::string_view(c.name) != "a failed state lock") {
      EXPECT_FALSE(fixture.state().settings.gallery_license_accepted) << c.name;
    }
  }
}

// A folder the user sees, not the hidden data folder.
TEST(GalleryDefaultFolder, IsThePicturesFolderAsItsPathText) {
  AppWithData fixture;
  // A lone \xe9 byte at the end of a name is not valid UTF-8, so the folder cannot pass through as
  // plain text unchanged.
  const std::filesystem::path home = fixture.home.path() / "caf\xe9";
  fixture.app.env.set("HOME", home.string());
  // PATH points to a folder this test never creates, so no program can be found through it and
  // HOME decides the answer.
  fixture.app.env.set("PATH", (fixture.home.path() / "no-tools").string());
  const auto folder = gallery_default_folder(fixture.context());
  ASSERT_TRUE(folder) << command_error_to_json(folder.error());
  EXPECT_EQ(*folder, local_path_text((home / "Pictures").native()));
  // The path text must lead back to the original bytes: native_local_path undoes the conversion,
  // and the gallery folder lands under the real home.
  EXPECT_EQ(gallery_root(native_local_path(*folder)),
            (home / "Pictures" / "Tovanel Gallery").string());
}

TEST(GalleryDefaultFolder, WithoutAHomeFolderIsTheDataRootMadeOnTheWay) {
  AppWithData fixture;
  // The first round has to create the folder, the second finds it already there; both give the
  // same answer.
  for (int round = 0; round < 2; ++round) {
    const auto folder = gallery_default_folder(fixture.context());
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, fixture.data_root().string());
    EXPECT_TRUE(std::filesystem::is_directory(*folder));
  }
  // A data root that cannot be created is reported as an error instead of being returned as a
  // path.
  testing::write_file(fixture.home.path() / "file", "");
  fixture.app.env.set("APPDATA", (fixture.home.path() / "file").string());
  const auto refused = gallery_default_folder(fixture.context());
  ASSERT_FALSE(refused);
  EXPECT_EQ(command_error_to_json(refused.error()), R"({"code":"APP_DATA_INIT_FAILED"})");
}

TEST(GalleryConsentCommands, ReplyWithTheStateAndTheFolderAsAString) {
  AppWithData fixture;
  fixture.store_sign_in("guest-local");
  Dispatcher dispatcher(fixture.context(), command_table());
  const auto call = [&](std::string name) {
    testing::ReplyLog log;
    dispatcher.handle(CommandCall{std::move(name), nlohmann::json::object(), "main"},
                      log.responder());
    // The reply may arrive after handle returns, so the call waits for it. If none comes, an empty
    // Reply is returned, since front() on an empty list is undefined.
    const auto replies = log.wait_for(1);
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? testing::ReplyLog::Reply{} : replies.front();
  };
  const auto accepted = call("accept_gallery_license");
  ASSERT_TRUE(accepted.resolved) << accepted.text;
  EXPECT_EQ(accepted.text, bootstrap_json(fixture.state()));
  const auto folder = call("gallery_default_folder");
  ASSERT_TRUE(folder.resolved) << folder.text;
  // dump() adds the quotes and escapes, so the reply must be a JSON string and not the bare path.
  EXPECT_EQ(folder.text, nlohmann::json(fixture.data_root().string()).dump());
}

}  // namespace
}  // namespace tovanel
