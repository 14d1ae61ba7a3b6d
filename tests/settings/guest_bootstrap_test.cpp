/*
 * Checks how the start-up payload of a stored guest is built from the database and then kept in
 * memory. The fixture writes one local group and more photos than a payload carries; each test
 * adds a settings row or a stored sign-in and loads. Most loads go through the command, which
 * reads the credentials and updates the shared state, while the fallback test calls the database
 * loader directly so that each round reads afresh. Missing or malformed settings give the
 * defaults, but a failing read is an error and leaves the state signed out.
 */
#include <gtest/gtest.h>

#include "fakes/app_with_data.hpp"
#include "settings/settings_commands.hpp"
#include "storage/db/group_records.hpp"
#include "storage/db/photo_writes.hpp"
#include "storage/db/user_records.hpp"
#include "support/db_fixture.hpp"

namespace tovanel {
namespace {

struct GuestFixture : ::testing::Test {
  testing::AppWithData data;

  void SetUp() override {
    const auto dirs = data.dirs();
    ASSERT_TRUE(init_database(data.app.database, dirs));
    GroupSummary group;
    group.group_id = "local-00000000000000aa";
    group.group_name = "Trip";
    group.emoji = "📁";
    group.group_type = "local";
    group.local_folder_path = "/home/u/Trip";
    ASSERT_TRUE(upsert_group_masters(data.app.database, dirs, "guest-local", {group}));
    std::vector<PhotoItem> photos;
    // With 65 photos the payload's cap of 60 becomes visible. The ids run from p100 to p164.
    for (int i = 0; i < 65; ++i) {
      PhotoItem photo;
      photo.photo_id = "p" + std::to_string(100 + i);
      photo.group_id = group.group_id;
      photo.uploader_id = "guest-local";
      // The seconds stay between 10 and 59, so the text keeps two digits. From i = 50 on they
      // repeat: photo 50 has the same time as photo 0.
      photo.uploaded_at = "2024-01-01T00:00:" + std::to_string(10 + i % 50) + "Z";
      photo.download_state = "downloaded";
      photos.push_back(photo);
    }
    ASSERT_TRUE(upsert_photos(data.app.database, dirs, photos));
  }
};

TEST_F(GuestFixture, StoredGuestLoadsFromTheDatabaseAndStaysInMemory) {
  auto settings = default_desktop_settings();
  settings.language = "ko";
  settings.last_wallpaper_photo_id = "p101";
  ASSERT_TRUE(save_desktop_settings(data.app.database, data.dirs(), "guest-local", settings));
  data.store_sign_in("guest-local");

  auto loaded = get_bootstrap(data.context());
  ASSERT_TRUE(loaded) << command_error_to_json(loaded.error());
  EXPECT_TRUE(loaded->signed_in);
  EXPECT_TRUE(loaded->is_guest);
  EXPECT_EQ(loaded->user_name, std::nullopt);
  EXPECT_EQ(loaded->email, std::nullopt);
  EXPECT_EQ(loaded->device_type, 2);
  EXPECT_EQ(loaded->sync_status, SyncStatus::Idle);
  EXPECT_EQ(loaded->last_wallpaper_photo_id, "p101");
  EXPECT_EQ(loaded->settings.language, "ko");
  ASSERT_EQ(loaded->groups.size(), 1u);
  // The group has a folder path, but the payload carries no cover for it.
  EXPECT_EQ(loaded->groups[0].local_cover_data_url, std::nullopt);
  EXPECT_EQ(loaded->photos.size(), 60u);
  EXPECT_EQ(data.app.wallpaper_schedule.calls().size(), 1u) << "the schedule restarts once";
  const auto json = bootstrap_json(*loaded);
  EXPECT_NE(json.find(R"("signedIn":true,"isGuest":true,"userName":null,"email":null)"),
            std::string::npos);
  EXPECT_NE(json.find(R"("deviceType":2)"), std::string::npos);

  // Later calls answer from memory, even without the stored sign-in.
  data.app.credentials.put(kBackendUserIdAccount, "");
  auto again = get_bootstrap(data.context());
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->is_guest);
  // An answer from memory must not restart the schedule, so the count stays at the one call of the
  // first load.
  EXPECT_EQ(data.app.wallpaper_schedule.calls().size(), 1u);
}

TEST_F(GuestFixture, MissingOrUnreadableSettingsGiveTheDefaults) {
  // The cases are no row, cut-off JSON, JSON that is not an object, and a blob in place of text.
  // The case without a row has to come first, because the later ones replace the row and nothing
  // deletes it.
  for (const char* stored : {"", "'{\"syncEnabled\":'", "'[]'", "X'7B7D'"}) {
    if (*stored) {
      auto connection = data.app.database.open(data.dirs().db);
      ASSERT_TRUE(connection);
      ASSERT_TRUE(connection->exec(
          std::string("INSERT OR REPLACE INTO desktop_settings VALUES ('guest-local', ") + stored +
          ", 'then')"));
    }
    auto loaded = load_guest_bootstrap(data.app.database, data.dirs());
    ASSERT_TRUE(loaded) << stored;
    EXPECT_EQ(loaded->settings, default_desktop_settings()) << stored;
    EXPECT_EQ(loaded->last_wallpaper_photo_id, std::nullopt) << stored;
  }
}

TEST_F(GuestFixture, ASettingsRowOnADamagedPageIsAReadErrorNotTheDefaults) {
  auto settings = default_desktop_settings();
  settings.interval_minutes = 5;
  settings.language = "ko";
  ASSERT_TRUE(save_desktop_settings(data.app.database, data.dirs(), "guest-local", settings));
  testing::damage_table_page(data.app.database, data.dirs().db, "desktop_settings");
  data.store_sign_in("guest-local");

  auto loaded = get_bootstrap(data.context());
  // The message reads the loaded value, which is fine because it is evaluated only when the
  // assertion fails, that is, when a value exists.
  ASSERT_FALSE(loaded) << "interval " << loaded->settings.interval_minutes;
  EXPECT_EQ(command_error_to_json(loaded.error()), R"({"code":"SETTINGS_LOAD_FAILED"})");
  EXPECT_FALSE(data.state().signed_in) << "the in-memory state stays signed out";
}

TEST_F(GuestFixture, AnIdDifferingInCaseIsNotTheGuest) {
  data.store_sign_in("Guest-Local");
  auto loaded = get_bootstrap(data.context());
  ASSERT_TRUE(loaded);
  // The guest id is matched by exact case. The load itself still succeeds, just not as the guest.
  EXPECT_FALSE(loaded->is_guest);
}

}  // namespace
}  // namespace tovanel
