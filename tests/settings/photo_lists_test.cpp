// The photo-list commands: paging, which photos are listed, and the
// thumbnails made behind the reply.
#include "settings/photo_lists.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "common/local_path_text.hpp"
#include "fakes/app_with_data.hpp"
#include "imaging/image_decoding.hpp"
#include "settings/background_thumbnails.hpp"
#include "storage/db/database.hpp"
#include "storage/db/group_records.hpp"
#include "storage/db/photo_writes.hpp"
#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::AppWithData;

std::vector<std::string> ids_of(const std::vector<PhotoItem>& photos) {
  std::vector<std::string> ids;
  for (const PhotoItem& p : photos) ids.push_back(p.photo_id);
  return ids;
}

using testing::file_names_in;

TEST(PhotoPaging, LimitAndOffset) {
  struct Case {
    std::uint32_t page, page_size;
    PhotoPageBounds bounds;
  };
  // The size is held between 1 and 50 and page 0 counts as page 1. The offset is (page - 1) *
  // size, so page 3 of 20 starts at 40. If the product does not fit in 32 bits it stops at
  // 4294967295; with size 1 the last page still fits, at 4294967294.
  const std::vector<Case> cases{
      {1, 0, {0, 1}},
      {1, 1000, {0, 50}},
      {0, 20, {0, 20}},
      {1, 20, {0, 20}},
      {3, 20, {40, 20}},
      {2, 50, {50, 50}},
      {4294967295u, 50, {4294967295u, 50}},
      {4294967295u, 0, {4294967294u, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(photo_page_bounds(c.page, c.page_size), c.bounds) << c.page << " " << c.page_size;
  }
}

// Gives the collecting tests real files to point at, because whether a photo is kept depends on
// what exists on disk. No database is set up here.
class PhotoFiles : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(folder()); }
  fs::path folder() const { return data_.home.path() / "files"; }
  std::string file(const std::string& name, const std::string& content = "x") {
    testing::write_file(folder() / name, content);
    return (folder() / name).string();
  }
  // Builds a path without creating the file, so the name must not be one that file() has written.
  std::string missing(const std::string& name) const { return (folder() / name).string(); }
  AppWithData data_;
};

// The group is fixed to "g", which the expected jobs and thumbnail paths rely on. A nullopt path
// means the photo has none, which differs from a path whose file is gone.
PhotoItem photo(std::string id, std::optional<std::string> thumbnail,
                std::optional<std::string> original) {
  PhotoItem item;
  item.photo_id = std::move(id);
  item.group_id = "g";
  item.local_thumbnail_path = std::move(thumbnail);
  item.local_original_path = std::move(original);
  return item;
}

TEST_F(PhotoFiles, CollectingKeepsSchedulesOrRemovesEachPhoto) {
  const std::string thumb = file("t.jpg");
  const std::string original = file("o.jpg");
  const std::string heic = file("x.HEIC");
  const std::string bare = file("x");
  // Swaps the last five characters, "o.jpg", for "O.JPG", giving a path that differs from the
  // original by case alone.
  std::string case_variant = original;
  case_variant.replace(case_variant.size() - 5, 5, "O.JPG");

  // Kept leaves the photo untouched, Job keeps it but clears its thumbnail path and schedules one,
  // and Removed takes it out of the page and lowers the total.
  enum Outcome { Kept, Job, Removed };
  struct Case {
    const char* name;
    PhotoItem item;
    Outcome outcome;
  };
  // An existing thumbnail keeps the photo unless it is the original itself. Without a usable
  // thumbnail, the original decides between a job and removal. A HEIC thumbnail counts only while
  // an original is there, and a missing extension is no obstacle.
  const std::vector<Case> cases{
      {"thumbnail and original", photo("a", thumb, original), Kept},
      {"thumbnail is the original, by case", photo("b", case_variant, original), Job},
      {"thumbnail gone, original there", photo("c", missing("gone.jpg"), original), Job},
      {"no thumbnail path, original there", photo("d", std::nullopt, original), Job},
      {"nothing at all", photo("e", std::nullopt, std::nullopt), Removed},
      {"thumbnail gone, original gone", photo("f", missing("g1"), missing("g2")), Removed},
      {"heic thumbnail without original", photo("g", heic, std::nullopt), Removed},
      {"heic thumbnail with original", photo("h", heic, original), Kept},
      {"thumbnail without extension", photo("i", bare, std::nullopt), Kept},
      {"plain thumbnail without original", photo("j", thumb, std::nullopt), Kept},
      {"original set but missing", photo("k", std::nullopt, missing("m.jpg")), Removed},
  };
  for (const auto& c : cases) {
    // The total, offset and limit are unrelated to the single photo, so a value recomputed from
    // the list would show up as a difference.
    PhotoPage page{.photos = {c.item}, .total_count = 5, .offset = 7, .limit = 9};
    const auto jobs = collect_thumbnail_jobs(page);
    EXPECT_EQ(page.offset, 7u) << c.name;
    EXPECT_EQ(page.limit, 9u) << c.name;
    switch (c.outcome) {
      case Kept:
        EXPECT_TRUE(jobs.empty()) << c.name;
        ASSERT_EQ(page.photos.size(), 1u) << c.name;
        // The whole item is compared, so a kept photo must not have any field changed.
        EXPECT_EQ(page.photos[0], c.item) << c.name;
        EXPECT_EQ(page.total_count, 5u) << c.name;
        break;
      case Job:
        // The job carries the original's path, since that is the file the thumbnail will be made
        // from.
        EXPECT_EQ(jobs, (std::vector<ThumbnailJob>{{c.item.photo_id, "g", original}})) << c.name;
        ASSERT_EQ(page.photos.size(), 1u) << c.name;
        EXPECT_EQ(page.photos[0].local_thumbnail_path, std::nullopt) << c.name;
        EXPECT_EQ(page.photos[0].local_original_path, original) << c.name;
        EXPECT_EQ(page.total_count, 5u) << c.name;
        break;
      case Removed:
        EXPECT_TRUE(jobs.empty()) << c.name;
        EXPECT_TRUE(page.photos.empty()) << c.name;
        EXPECT_EQ(page.total_count, 4u) << c.name;
        break;
    }
  }
}

TEST_F(PhotoFiles, RemovalsLowerTheCountNotBelowZeroAndKeepTheOrder) {
  const std::string original = file("o.jpg");
  PhotoPage page;
  for (int i = 0; i < 10; ++i) {
    // Photos 1, 4 and 7 have no files and are removed; the other seven have an original and each
    // get a job.
    page.photos.push_back(i % 3 == 1 ? photo("p" + std::to_string(i), std::nullopt, std::nullopt)
                                     : photo("p" + std::to_string(i), std::nullopt, original));
  }
  page.total_count = 2;
  const auto jobs = collect_thumbnail_jobs(page);
  EXPECT_EQ(ids_of(page.photos),
            (std::vector<std::string>{"p0", "p2", "p3", "p5", "p6", "p8", "p9"}));
  // Three removals from a total of 2 stop at 0. The count is unsigned, so a plain subtraction
  // would wrap to a huge number.
  EXPECT_EQ(page.total_count, 0u);
  ASSERT_EQ(jobs.size(), 7u);
  EXPECT_EQ(jobs.front().photo_id, "p0");
  EXPECT_EQ(jobs.back().photo_id, "p9");
}

// A signed-in account with one group of photos in the database.
class PhotoLists : public ::testing::Test {
 protected:
  void SetUp() override {
    dirs_ = data_.dirs();
    ASSERT_TRUE(init_database(data_.app.database, dirs_));
    GroupSummary group;
    group.group_id = "g";
    group.group_name = "Group";
    group.group_type = "remote";
    // The group is stored for u1 before any photo refers to it, and the same user is then loaded
    // into memory so that the list commands find both.
    ASSERT_TRUE(upsert_group_masters(data_.app.database, dirs_, "u1", {group}));
    data_.load_account("u1");
    fs::create_directories(folder());
    original_ = (folder() / "o.png").string();
    testing::write_solid_png(original_, 300, 200, {10, 20, 30});
  }
  fs::path folder() const { return data_.home.path() / "files"; }

  // Takes the photos by value because it fills in the uploader and, where none is set, the state
  // "pending". Tests can then see whether a state changed later.
  void add_photos(std::vector<PhotoItem> photos) {
    for (PhotoItem& p : photos) {
      p.uploader_id = "u1";
      if (p.download_state.empty()) p.download_state = "pending";
    }
    ASSERT_TRUE(upsert_photos(data_.app.database, dirs_, photos));
  }

  std::optional<std::string> row_text(const std::string& photo_id, const std::string& column) {
    auto connection = data_.app.database.open(dirs_.db);
    EXPECT_TRUE(connection);
    // A column name cannot be bound as a parameter, so it is joined into the text, while the photo
    // id is bound. A missing row and a failed step both come back as nullopt.
    auto statement = connection->prepare("SELECT " + column + " FROM photos WHERE photo_id = ?1");
    EXPECT_TRUE(statement);
    EXPECT_TRUE(statement->bind_text(1, photo_id));
    if (!statement->step().value_or(false)) return std::nullopt;
    return statement->column_text(0);
  }

  // Mirrors the folder layout the thumbnail code writes to: user, group, then the photo id with
  // ".jpg", whatever the original's extension was.
  fs::path thumbnail_of(const std::string& photo_id) const {
    return dirs_.users / "u1" / "groups" / "g" / "thumbnails" / (photo_id + ".jpg");
  }

  AppWithData data_;
  AppDataDirs dirs_;
  std::string original_;
};

TEST_F(PhotoLists, NoUserFailsEveryListEvenWithAnEmptyFilter) {
  // Uses an app of its own, since the fixture's app already has an account loaded.
  AppWithData signed_out;
  const auto code = [](const CommandError& e) { return std::string(e.code()); };
  // An empty filter could be answered without looking anything up, but the user check still comes
  // first.
  auto recent = load_recent_photos(signed_out.context(), 1, 20, std::vector<std::string>{});
  ASSERT_FALSE(recent);
  EXPECT_EQ(code(recent.error()), "USER_NOT_SIGNED_IN");
  auto group = load_group_selected_photos(signed_out.context(), "g");
  ASSERT_FALSE(group);
  EXPECT_EQ(code(group.error()), "USER_NOT_SIGNED_IN");
  auto all = load_all_selected_photos(signed_out.context());
  ASSERT_FALSE(all);
  EXPECT_EQ(code(all.error()), "USER_NOT_SIGNED_IN");

  signed_out.poison_state_lock();
  auto locked = load_all_selected_photos(signed_out.context());
  ASSERT_FALSE(locked);
  EXPECT_EQ(code(locked.error()), "STATE_LOCK_FAILED");
}

TEST_F(PhotoLists, AnEmptyFilterAnswersWithoutTheDatabase) {
  data_.fail_database();
  auto page = load_recent_photos(data_.context(), 3, 20, std::vector<std::string>{});
  ASSERT_TRUE(page) << page.error().code();
  EXPECT_TRUE(page->photos.empty());
  EXPECT_EQ(page->total_count, 0u);
  // The bounds are worked out even for an empty answer: page 3 of 20 gives offset 40.
  EXPECT_EQ(page->offset, 40u);
  EXPECT_EQ(page->limit, 20u);
  // No filter means all groups, which needs the database. This failure also shows that the
  // database was really unusable in the call before.
  auto failed = load_recent_photos(data_.context(), 1, 20, std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), "SETTINGS_RECENT_PHOTOS_LOAD_FAILED");
}

TEST_F(PhotoLists, RecentPhotosDropUnlistableOnesAndMakeMissingThumbnails) {
  PhotoItem listed;
  listed.photo_id = "with-original";
  listed.group_id = "g";
  listed.uploaded_at = "2024-01-02T00:00:00Z";
  // The path is set but its file does not exist, so the photo needs a new thumbnail and the stale
  // path must not reach the reply.
  listed.local_thumbnail_path = (folder() / "gone.jpg").string();
  listed.local_original_path = original_;
  PhotoItem dropped;
  dropped.photo_id = "nothing";
  dropped.group_id = "g";
  dropped.uploaded_at = "2024-01-01T00:00:00Z";
  add_photos({listed, dropped});

  // Blank ids alone filter nothing.
  auto page = load_recent_photos(data_.context(), 0, 10, std::vector<std::string>{" ", ""});
  ASSERT_TRUE(page) << page.error().code();
  EXPECT_EQ(ids_of(page->photos), std::vector<std::string>{"with-original"});
  EXPECT_EQ(page->photos[0].local_thumbnail_path, std::nullopt);
  // Two rows are stored; the one without any picture is dropped from the page and from the total.
  EXPECT_EQ(page->total_count, 1u);

  // The thumbnail is made on another thread after the reply, so the row and the file can be
  // checked only once the event has arrived.
  ASSERT_TRUE(data_.app.shell.wait_for_events("thumbnail-ready", 1));
  const auto events = data_.app.shell.events_named("thumbnail-ready");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, R"({"photoId":"with-original","groupId":"g","thumbnailPath":")" +
                                   thumbnail_of("with-original").string() + R"("})");
  EXPECT_EQ(row_text("with-original", "local_thumbnail_path"),
            thumbnail_of("with-original").string());
  // The row started as "pending"; storing the thumbnail also moves its state on.
  EXPECT_EQ(row_text("with-original", "download_state"), "downloaded");
  EXPECT_EQ(row_text("with-original", "local_original_path"), original_);
  auto decoded = decode_image_file(thumbnail_of("with-original"));
  ASSERT_TRUE(decoded);
  // The 300 by 200 original is enlarged to a width of 512. The height is 512 * 200 / 300 = 341.3,
  // cut to 341.
  EXPECT_EQ(decoded->width, 512u);
  EXPECT_EQ(decoded->height, 341u);
}

TEST_F(PhotoLists, SelectionsListInOrderAndAnUnknownGroupIsEmpty) {
  PhotoItem a;
  a.photo_id = "a";
  a.group_id = "g";
  a.local_original_path = original_;
  // Starts as a copy of the first photo and then loses its original, so it has no file to show.
  PhotoItem b = a;
  b.photo_id = "b";
  b.local_original_path.reset();
  add_photos({a, b});
  ASSERT_TRUE(
      replace_group_selected_photos(data_.app.database, dirs_, "u1", "g", {"b", "a"}, false));

  auto group = load_group_selected_photos(data_.context(), "g");
  ASSERT_TRUE(group) << group.error().code();
  EXPECT_EQ(ids_of(*group), std::vector<std::string>{"a"});  // b has no picture at all
  auto all = load_all_selected_photos(data_.context());
  ASSERT_TRUE(all) << all.error().code();
  EXPECT_EQ(ids_of(*all), std::vector<std::string>{"a"});
  auto unknown = load_group_selected_photos(data_.context(), "other");
  ASSERT_TRUE(unknown);
  EXPECT_TRUE(unknown->empty());
  EXPECT_TRUE(data_.app.shell.wait_for_events("thumbnail-ready", 2));
}

// A photo stored by its path text (a name that is not UTF-8) stays listed and
// gets its thumbnail from its own bytes.
TEST_F(PhotoLists, APhotoNamedByItsPathTextIsListedAndGetsItsThumbnail) {
  const fs::path file = folder() / "caf\xe9.png";
  testing::write_solid_png(file, 30, 20, {5, 6, 7});
  PhotoItem latin;
  latin.photo_id = "latin";
  latin.group_id = "g";
  latin.local_original_path = local_path_text(file.native());
  // With the thumbnail equal to the original the photo has no thumbnail of its own, so a job must
  // be made for it.
  latin.local_thumbnail_path = latin.local_original_path;
  add_photos({latin});

  auto page = load_recent_photos(data_.context(), 0, 10, std::nullopt);
  ASSERT_TRUE(page) << page.error().code();
  EXPECT_EQ(ids_of(page->photos), std::vector<std::string>{"latin"});
  ASSERT_TRUE(data_.app.shell.wait_for_events("thumbnail-ready", 1));
  EXPECT_EQ(row_text("latin", "local_thumbnail_path"), thumbnail_of("latin").string());
  // The original's stored text stays as it was. Converting it to the raw bytes for opening the
  // file must not leak back into the row.
  EXPECT_EQ(row_text("latin", "local_original_path"), local_path_text(file.native()));
  EXPECT_TRUE(decode_image_file(thumbnail_of("latin")));
}

TEST_F(PhotoLists, AJobWhoseOriginalIsGoneLeavesNoTrace) {
  const fs::path doomed = folder() / "doomed.png";
  testing::write_solid_png(doomed, 20, 20, {1, 1, 1});
  std::vector<ThumbnailJob> jobs{{"gone", "g", doomed.string()}, {"kept", "g", original_}};
  // The job list is built while the file exists and run after it is gone, as when a user deletes a
  // picture between the listing and the work.
  fs::remove(doomed);
  // Runs in the calling thread, so the events can be read straight afterwards without waiting. The
  // failed first job does not stop the second.
  generate_local_thumbnails(data_.context(), "u1", jobs);
  const auto events = data_.app.shell.events_named("thumbnail-ready");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].payload.find(R"("photoId":"kept")"), std::string::npos);
  EXPECT_FALSE(fs::exists(thumbnail_of("gone")));
}

// Rows the lists write behind the reply: one the database refuses leaves its
// cause in a log, and the page still gets what it was shown.
TEST_F(PhotoLists, ARefusedRowWriteIsLoggedWithItsCause) {
  fs::create_directories(dirs_.wallpaper);
  const fs::path rendered = dirs_.wallpaper / "r.jpg";
  testing::write_file(rendered, "jpeg");
  // The original lies in the wallpaper folder, which makes the list try to forget that path in the
  // row. The thumbnail exists, so the photo stays listed meanwhile.
  PhotoItem listed = photo("listed", original_, rendered.string());
  add_photos({listed, photo("kept", std::nullopt, original_)});
  {
    auto connection = data_.app.database.open(dirs_.db);
    ASSERT_TRUE(connection);
    // From here on any update of a photo row fails with a known text. The trigger comes after the
    // rows are stored so that the setup itself is not refused.
    ASSERT_TRUE(
        connection->exec("CREATE TRIGGER refuse BEFORE UPDATE ON photos "
                         "BEGIN SELECT RAISE(ABORT, 'refused by test'); END"));
  }
  struct Case {
    const char* name;
    std::function<void()> act;
    const char* log_file;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"thumbnail row",
       [&] {
         generate_local_thumbnails(data_.context(), "u1", {{"kept", "g", original_}});
         // The event is still sent although the row was refused, because the thumbnail file itself
         // was made.
         EXPECT_EQ(data_.app.shell.events_named("thumbnail-ready").size(), 1u);
       },
       "photo_sync.log", "thumbnail_gen photo_id=kept row_update_failed error="},
      {"wallpaper original",
       [&] { ASSERT_TRUE(load_recent_photos(data_.context(), 0, 10, std::nullopt)); }, "app.log",
       "original path into the wallpaper folder not forgotten: listed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    const fs::path log = dirs_.logs / c.log_file;
    // A missing log becomes an empty text, so the checks below fail with a readable message
    // instead of an error from reading the file.
    const std::string written = fs::exists(log) ? testing::read_file(log) : "";
    EXPECT_NE(written.find(c.line), std::string::npos) << written;
    EXPECT_NE(written.find("refused by test"), std::string::npos) << written;
  }
}

TEST_F(PhotoLists, AnEmptyJobListStartsNoTask) {
  spawn_thumbnail_jobs(data_.context(), "u1", {});
  // The pool has no threads until it gets work, so a count of zero shows that nothing was handed
  // over.
  EXPECT_EQ(data_.app.pool.thread_count(), 0u);
}

TEST_F(PhotoLists, OverlappingLoadsLeaveOneCompleteFile) {
  const fs::path big = folder() / "big.png";
  testing::write_solid_png(big, 2400, 1600, {200, 100, 0});
  PhotoItem p;
  p.photo_id = "p";
  p.group_id = "g";
  p.local_original_path = big.string();
  add_photos({p});
  // Four equal jobs handed over twice make eight writers for one target file, and the large
  // original gives them time to overlap.
  std::vector<ThumbnailJob> jobs(4, ThumbnailJob{"p", "g", big.string()});
  spawn_thumbnail_jobs(data_.context(), "u1", jobs);
  spawn_thumbnail_jobs(data_.context(), "u1", jobs);
  // Each job sends its own event even for the same photo, so eight events mean that the work is
  // finished.
  ASSERT_TRUE(data_.app.shell.wait_for_events("thumbnail-ready", 8));
  // The folder holds just the final picture, so no partial or temporary file is left beside it.
  // Decoding it then shows that the writers did not mix their output.
  EXPECT_EQ(file_names_in(thumbnail_of("p").parent_path()), std::vector<std::string>{"p.jpg"});
  auto decoded = decode_image_file(thumbnail_of("p"));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 512u);
  EXPECT_EQ(row_text("p", "local_thumbnail_path"), thumbnail_of("p").string());
}

}  // namespace
}  // namespace tovanel
