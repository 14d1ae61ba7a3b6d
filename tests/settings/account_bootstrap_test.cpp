// Loading a stored account's state at start: covers, photos, the schedule and
// the synchronisation it starts.
#include <gtest/gtest.h>

#include "fakes/app_with_data.hpp"
#include "fakes/fake_object_store.hpp"
#include "settings/settings_commands.hpp"
#include "storage/db/database.hpp"
#include "storage/db/group_records.hpp"
#include "storage/db/photo_writes.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;

// Sees how many schedule restarts came before it.
class OrderingSync final : public PhotoSyncControl {
 public:
  explicit OrderingSync(testing::RecordingWallpaperSchedule& schedule) : schedule_(schedule) {}
  bool trigger_photo_sync(AppContext&) override {
    // Stores the number of restarts recorded at the moment of the trigger, so the order of the two
    // calls can be checked afterwards. A trigger that came first would store 0.
    restarts_before.push_back(schedule_.calls().size());
    return true;
  }
  std::vector<std::size_t> restarts_before;

 private:
  testing::RecordingWallpaperSchedule& schedule_;
};

struct AccountLoad : ::testing::Test {
  testing::AppWithData data;
  testing::FakeObjectStore store{"photos"};

  // Seeds the database and the stored sign-in only. The in-memory state stays signed out until a
  // test calls get_bootstrap.
  void SetUp() override {
    const auto dirs = data.dirs();
    ASSERT_TRUE(init_database(data.app.database, dirs));
    GroupSummary group;
    group.group_id = "g1";
    group.group_name = "Family";
    group.group_type = "remote";
    group.local_cover_path = "/earlier/cover.jpg";
    // No test puts this object in the store, so the cover download fails and the load has to cope
    // with that.
    group.cover_url = store.url() + "/photos/missing-cover.jpg";
    ASSERT_TRUE(upsert_group_masters(data.app.database, dirs, "user-1", {group}));
    std::vector<PhotoItem> photos;
    // Five more than the 60 photos a load returns, so the limit has something to cut.
    for (int i = 0; i < 65; ++i) {
      PhotoItem photo;
      photo.photo_id = "p" + std::to_string(100 + i);
      photo.group_id = "g1";
      photo.uploader_id = "user-1";
      // Each time is distinct and every field has two digits, so comparing the strings compares
      // the times. Insertion order differs from time order: i = 49 gives 00:59:10, while i = 50
      // gives 00:10:11, just after i = 0 at 00:10:10. Returning rows as inserted would therefore
      // fail the order check.
      photo.uploaded_at =
          "2024-01-01T00:" + std::to_string(10 + i % 50) + ":" + std::to_string(10 + i / 50) + "Z";
      photo.download_state = "pending";
      photos.push_back(photo);
    }
    ASSERT_TRUE(upsert_photos(data.app.database, dirs, photos));
    data.store_sign_in("user-1");
  }
};

TEST_F(AccountLoad, LoadsPublishesAndThenStartsASynchronisation) {
  auto loaded = get_bootstrap(data.context());
  ASSERT_TRUE(loaded) << command_error_to_json(loaded.error());
  EXPECT_TRUE(loaded->signed_in);
  EXPECT_FALSE(loaded->is_guest);
  // The name and the email both come out as the one string given to store_sign_in.
  EXPECT_EQ(loaded->user_name, "user-1");
  EXPECT_EQ(loaded->email, "user-1");
  EXPECT_EQ(loaded->sync_status, SyncStatus::Syncing);
  EXPECT_EQ(loaded->device_type, std::nullopt);

  // The cover could not be fetched: the earlier path stays, without data.
  ASSERT_EQ(loaded->groups.size(), 1u);
  EXPECT_EQ(loaded->groups[0].local_cover_path, "/earlier/cover.jpg");
  EXPECT_EQ(loaded->groups[0].local_cover_data_url, std::nullopt);
  // One request means the failed download is not tried again during the load.
  ASSERT_EQ(store.requests().size(), 1u);
  EXPECT_EQ(store.requests()[0].path, "/photos/missing-cover.jpg");
  const std::string cover_log = testing::read_file(data.dirs().logs / "group_cover_sync.log");
  EXPECT_NE(cover_log.find("AUTH_GROUP_COVER_DOWNLOAD_NOT_OK"), std::string::npos) << cover_log;

  // At most 60, newest first.
  ASSERT_EQ(loaded->photos.size(), 60u);
  for (std::size_t i = 1; i < loaded->photos.size(); ++i) {
    // Strictly greater, so a repeated photo fails here as well as a misplaced one.
    EXPECT_GT(*loaded->photos[i - 1].uploaded_at, *loaded->photos[i].uploaded_at) << i;
  }

  EXPECT_EQ(data.state().user_name, "user-1");
  const auto restarts = data.app.wallpaper_schedule.calls();
  ASSERT_EQ(restarts.size(), 1u);
  EXPECT_TRUE(restarts[0].starts_with("restart signed_in=true")) << restarts[0];
  EXPECT_EQ(data.app.photo_sync.calls(),
            std::vector<std::string>{"trigger user=user-1 status=syncing"});

  // Answered from memory afterwards.
  auto again = get_bootstrap(data.context());
  ASSERT_TRUE(again);
  // Both counts stay at one: the second call starts no synchronisation and does not retry the
  // missing cover.
  EXPECT_EQ(data.app.photo_sync.calls().size(), 1u);
  EXPECT_EQ(store.requests().size(), 1u);
}

TEST_F(AccountLoad, TheTriggerRunsAfterTheScheduleRestart) {
  OrderingSync sync(data.app.wallpaper_schedule);
  // Only the synchronisation is replaced. The schedule stays the one that sync counts, and sync
  // must outlive the context that points to it.
  AppContext context = data.app.context_with({.photo_sync = &sync});
  ASSERT_TRUE(get_bootstrap(context));
  // The braces make a list with the single value 1: one trigger, with one restart before it.
  EXPECT_EQ(sync.restarts_before, std::vector<std::size_t>{1});
}

TEST_F(AccountLoad, WithoutARunTheStatusIsIdle) {
  // The trigger is still called but reports that no run began, so the status must not stay at
  // Syncing.
  data.app.photo_sync.set_starts_runs(false);
  auto loaded = get_bootstrap(data.context());
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->signed_in);
  EXPECT_EQ(data.app.photo_sync.calls().size(), 1u);
  EXPECT_EQ(loaded->sync_status, SyncStatus::Idle);
  EXPECT_EQ(data.state().sync_status, SyncStatus::Idle);
}

TEST_F(AccountLoad, AGuestIdInAnotherCaseIsAnAccount) {
  // Replaces the sign-in from SetUp. The guest id is matched with case, so this spelling loads as
  // an account and starts a synchronisation.
  data.store_sign_in("Guest-Local");
  auto loaded = get_bootstrap(data.context());
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->is_guest);
  EXPECT_EQ(loaded->user_name, "Guest-Local");
  EXPECT_EQ(data.app.photo_sync.calls().size(), 1u);
}

TEST_F(AccountLoad, AnUnreadableDatabaseLeavesTheStateAlone) {
  // Done after SetUp, so the sign-in is already stored and the load gets as far as reading the
  // groups.
  data.fail_database();
  auto loaded = get_bootstrap(data.context());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().code(), "SETTINGS_GROUPS_LOAD_FAILED");
  // State is published only after the reads succeed; a failed load leaves it signed out and
  // reaches neither the schedule nor the synchronisation.
  EXPECT_FALSE(data.state().signed_in);
  EXPECT_TRUE(data.app.photo_sync.calls().empty());
  EXPECT_TRUE(data.app.wallpaper_schedule.calls().empty());
}

}  // namespace
}  // namespace tovanel
