// Saves made while another connection keeps committing photo rows, as a running
// sync does: each save waits its turn for the write lock instead of failing as
// "database is locked".
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/result.hpp"
#include "storage/db/photo_writes.hpp"
#include "storage/db/user_records.hpp"
#include "storage/db/wallpaper_records.hpp"
#include "support/db_fixture.hpp"
#include "support/photo_rows.hpp"

namespace tovanel {
namespace {

using testing::DbFixture;

// Enough rounds for the saves to meet the writer's commits many times over.
constexpr int kSaves = 200;

// Commits upserts of a few photos of group "g" until stopped, with the short
// pause between commits a sync has while it fetches the next page.
class PhotoWriter {
 public:
  // The thread starts inside the constructor and keeps a reference to the fixture, so the fixture
  // must outlive this object.
  explicit PhotoWriter(DbFixture& f) : thread_([this, &f] { run(f); }) {}
  PhotoWriter(const PhotoWriter&) = delete;
  PhotoWriter& operator=(const PhotoWriter&) = delete;
  // The flag has to be set before the join, or the loop in run would not end. The wait lasts for
  // the round under way and its pause.
  ~PhotoWriter() {
    stop_ = true;
    thread_.join();
  }
  int commits() const { return commits_; }
  const std::string& first_error() const { return error_; }

 private:
  void run(DbFixture& f) {
    // The ids run from w0 to w7, the same ones the save cases below refer to, so both sides work
    // on the same photos.
    std::vector<PhotoItem> photos(8);
    for (std::size_t i = 0; i < photos.size(); ++i) {
      photos[i].photo_id = fmt::format("w{}", i);
      photos[i].group_id = "g";
      photos[i].uploader_id = "up";
      photos[i].download_state = "none";
    }
    for (int round = 0; !stop_; ++round) {
      // A new name in each round gives every upsert a real change to write.
      for (auto& photo : photos) photo.uploader_name = fmt::format("round {}", round);
      auto written = upsert_photos(f.database, f.dirs(), photos);
      if (written) {
        ++commits_;
      } else if (error_.empty()) {
        error_ = written.error();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<int> commits_{0};
  std::string error_;
  // Declared last because members are initialised in declaration order: the flag and the counter
  // must exist before the thread starts to use them.
  std::thread thread_;
};

// One kind of save to repeat. The int is the round number, which the cases use to vary what they
// write; the name becomes part of the test's name.
struct SaveCase {
  const char* name;
  std::function<Result<void, std::string>(DbFixture&, int)> save;
};

std::vector<SaveCase> save_cases() {
  // Drops the value of a successful result and keeps the error, so that calls with different
  // return types fit the one signature of SaveCase.
  const auto expected_void = [](const auto& result) -> Result<void, std::string> {
    if (!result) return std::unexpected(result.error());
    return {};
  };
  return {
      {"GroupSelection",
       [](DbFixture& f, int i) {
         // Alternating between one and two photos reads the stored count each time.
         std::vector<std::string> ids{"w0"};
         // Even rounds select w0 and w1, odd rounds w0 alone.
         if (i % 2 == 0) ids.push_back("w1");
         return replace_group_selected_photos(f.database, f.dirs(), "u", "g", ids, true);
       }},
      {"Settings",
       [](DbFixture& f, int i) {
         DesktopSettings settings;
         // Runs from 1 in the first round to 200 in the last, so the interval is never zero and
         // differs from the round before.
         settings.interval_minutes = static_cast<std::uint32_t>(1 + i);
         return save_desktop_settings(f.database, f.dirs(), "u", settings);
       }},
      {"RotationState",
       [](DbFixture& f, int i) {
         return save_rotation_state(f.database, f.db_folder(), "u", "d", "pool", "monitors",
                                    static_cast<std::uint64_t>(i));
       }},
      {"RenderedImages",
       [](DbFixture& f, int i) {
         RenderedImageRow row;
         row.monitor_device_path = "xrandr:LEFT";
         // Cycles through the writer's eight photos: round 13 uses w5.
         row.photo_id = fmt::format("w{}", i % 8);
         row.rendered_path = "/r.jpg";
         return save_rendered_images(f.database, f.db_folder(), "u", "d", "key", "pool", "mon",
                                     {row}, {row.photo_id});
       }},
      {"MonitorCache",
       [](DbFixture& f, int i) {
         MonitorCacheRow row;
         row.monitor_device_path = "xrandr:LEFT";
         row.photo_id = fmt::format("w{}", i % 8);
         return save_monitor_wallpaper_cache(f.database, f.db_folder(), "u", "d", "key", "pool",
                                             {row});
       }},
      {"DeviceId",
       [expected_void](DbFixture& f, int) {
         // Without a stored id every call takes the creating path.
         auto connection = f.database.open(f.db_folder());
         if (!connection) return expected_void(connection);
         // The deletion is a write of its own, so this case asks for the write lock twice in a
         // round, and a failure of either step counts as a failed save.
         if (auto cleared = connection->exec("DELETE FROM kv_store WHERE key = 'local_device_id'");
             !cleared) {
           return cleared;
         }
         return expected_void(get_or_create_local_device_id(f.database, f.db_folder()));
       }},
      {"GuestDataMove",
       [](DbFixture& f, int i) {
         // Even rounds pass "v" then "u", odd rounds "u" then "v", so that each call undoes the
         // direction of the one before and there can be rows to move again.
         const bool forth = i % 2 == 0;
         return migrate_guest_data(f.database, f.dirs(), forth ? "v" : "u", forth ? "u" : "v");
       }},
  };
}

// Carries no state of its own; it ties the parameter type to the test below.
class ConcurrentWrites : public ::testing::TestWithParam<SaveCase> {};

TEST_P(ConcurrentWrites, SaveWaitsForARunningPhotoWriterAndNeverFails) {
  DbFixture f;
  // The group is stored before the writer starts, so its photos have a group to belong to from the
  // first commit.
  testing::insert_group(f, {.group_id = "g"});
  int failures = 0;
  std::string first;
  {
    // The inner block sets the writer's lifetime: it runs during the saves and is joined before
    // the final check and before the fixture goes away.
    PhotoWriter writer(f);
    for (int i = 0; i < kSaves; ++i) {
      auto saved = GetParam().save(f, i);
      if (saved) continue;
      // The postfix increment compares the old value, so the message kept is that of the first
      // failure, while later ones are merely counted.
      if (failures++ == 0) first = saved.error();
    }
    EXPECT_EQ(writer.first_error(), "");
    // Without a commit from the other thread, a run free of failures would prove nothing about
    // waiting.
    EXPECT_GT(writer.commits(), 0);
  }
  EXPECT_EQ(failures, 0) << "first failure: " << first;
}

// The generator names each run after its case, which keeps the names readable in test output. Such
// names may hold only letters, digits and underscores and must differ from one another.
INSTANTIATE_TEST_SUITE_P(Saves, ConcurrentWrites, ::testing::ValuesIn(save_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovanel
