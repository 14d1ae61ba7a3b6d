// The state snapshot, the skipped-image list and the wallpaper log.
#include "wallpaper/state_snapshot.hpp"

#include <gtest/gtest.h>

#include "fakes/app_with_data.hpp"
#include "wallpaper/wallpaper_log.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::AppWithData;

TEST(StateSnapshot, AnIndependentCopyOrTheSignedOutStateWhenTheLockFailed) {
  AppWithData fixture;
  fixture.load_account("user-1");
  // 15 minutes and one photo set this state apart from the signed-out one, whose interval is 1 and
  // whose photo list is empty.
  fixture.edit_state([](BootstrapPayload& p) {
    p.settings.interval_minutes = 15;
    p.photos.emplace_back().photo_id = "p1";
  });
  BootstrapPayload snapshot = read_state_snapshot(*fixture.app.state.bootstrap);
  EXPECT_EQ(snapshot, fixture.state());
  // Emptying the copy must not reach the shared state, which still has its one photo.
  snapshot.photos.clear();
  EXPECT_EQ(fixture.state().photos.size(), 1u);

  fixture.poison_state_lock();
  // A poisoned lock gives the complete signed-out state instead of an error or the values that
  // were last stored, so nothing of the 15 minutes or of p1 may show.
  const BootstrapPayload poisoned = read_state_snapshot(*fixture.app.state.bootstrap);
  EXPECT_EQ(poisoned, signed_out_bootstrap());
  EXPECT_FALSE(poisoned.signed_in);
  EXPECT_EQ(poisoned.settings.interval_minutes, 1u);
  EXPECT_TRUE(poisoned.photos.empty());
}

TEST(SkippedImages, LabelledByTheOriginalsFileNameElseTheId) {
  // A trailing slash or dot is skipped to find the last name, while "..", the root and an empty
  // path have none and fall back to the id. Bytes that are not valid UTF-8 become U+FFFD, the
  // bytes EF BF BD. In the file URL, %E9 is decoded first to the single byte E9, which is not
  // valid UTF-8 by itself, and is then replaced.
  const struct {
    std::optional<std::string> path;
    const char* label;
  } cases[] = {
      {"/home/me/Pictures/beach.jpg", "beach.jpg"},
      {"/home/me/Pictures/album/", "album"},
      {"/home/me/./beach.jpg/.", "beach.jpg"},
      {"/home/me/..", "p1"},
      {"/", "p1"},
      {"", "p1"},
      {std::string("/home/me/caf\xC3\xA9.jpg"), "caf\xC3\xA9.jpg"},
      {std::string("/home/me/bad\xFF.jpg"), "bad\xEF\xBF\xBD.jpg"},
      {std::string("file:///home/me/caf%E9.jpg"), "caf\xEF\xBF\xBD.jpg"},
      {std::nullopt, "p1"},
  };
  for (const auto& c : cases) {
    PhotoItem photo;
    photo.photo_id = "p1";
    photo.local_original_path = c.path;
    EXPECT_EQ(skipped_image_label(photo), c.label) << c.path.value_or("(none)");
  }
}

TEST(SkippedImages, ADuplicateIsDroppedAndTheFirstKeepsItsPlace) {
  std::vector<std::string> skipped;
  // The comparison is exact, so "A.jpg" stays next to "a.jpg": five labels leave three.
  for (const char* label : {"a.jpg", "b.jpg", "a.jpg", "A.jpg", "b.jpg"}) {
    add_skipped_image(skipped, label);
  }
  EXPECT_EQ(skipped, (std::vector<std::string>{"a.jpg", "b.jpg", "A.jpg"}));
}

TEST(WallpaperLog, OneLinePerCallAndNoErrorWhenItCannotBeWritten) {
  AppWithData fixture;
  append_wallpaper_log(fixture.context(), "job_start photo_id=");
  // An empty message still gets its line, with the time and the space after it.
  append_wallpaper_log(fixture.context(), "");
  const fs::path log = fixture.data_root() / "logs" / "wallpaper.log";
  EXPECT_EQ(testing::read_file(log),
            "[2023-11-14T22:13:20+00:00] job_start photo_id=\n[2023-11-14T22:13:20+00:00] \n");

  const AppDataDirs dirs = fixture.dirs();
  // With the logs folder gone, this form of the call, which is given the folders, does not make it
  // again; the line is dropped.
  fs::remove_all(dirs.logs);
  append_wallpaper_log(dirs, fixture.app.clock, "lost");
  EXPECT_FALSE(fs::exists(log));

  // Data folders that cannot be made: the line is simply not written.
  testing::write_file(fixture.home.path() / "blocked", "a file, not a folder");
  // A regular file stands where the data folder's parent should be, so no folder can be made
  // beneath it. The test then only requires that the call returns.
  fixture.app.env.set("APPDATA", (fixture.home.path() / "blocked").string());
  append_wallpaper_log(fixture.context(), "lost too");
}

}  // namespace
}  // namespace tovanel
