// Thumbnails made from downloaded full-size photos at the end of a run.
#include "sync/missing_thumbnails.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "support/db_fixture.hpp"
#include "support/image_fixtures.hpp"
#include "support/photo_rows.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::DbFixture;

// Runs generate_missing_thumbnails over photos that differ in which of their files exist, then
// checks the thumbnail files, the database rows and photo_sync.log together. The photo list and
// the rows are filled with the same paths, since the list decides what is made and the rows take
// the result. The clock is fixed, but the elapsed time in the log still varies and is matched by
// pattern.
const FixedClock kClock{std::chrono::sys_days{std::chrono::year{2025} / 1 / 2}};

PhotoItem photo(std::string id, std::optional<std::string> thumbnail,
                std::optional<std::string> original) {
  PhotoItem item;
  item.photo_id = std::move(id);
  item.group_id = "g";
  item.local_thumbnail_path = std::move(thumbnail);
  item.local_original_path = std::move(original);
  item.download_state = "original";
  return item;
}

// Adds quotes without escaping, so the text must not contain a single quote. The photo rows take
// SQL fragments, which lets NULL be passed bare.
std::string sql_text(const std::string& text) {
  return "'" + text + "'";
}

// A log that was never written reads as empty text, so a test can tell that nothing was logged
// without the file having to exist.
std::string log_text(const DbFixture& f) {
  const fs::path log = f.dirs().logs / "photo_sync.log";
  return fs::exists(log) ? testing::read_file(log) : "";
}

TEST(MissingThumbnails, MakesSkipsAndFailsEachPhotoOnItsOwn) {
  DbFixture f;
  testing::insert_group(f, {.group_id = "g"});
  const fs::path originals = f.dirs().root / "originals";
  fs::create_directories(originals);
  const fs::path good = originals / "good.png";
  const fs::path corrupt = originals / "corrupt.jpg";
  const fs::path existing = originals / "existing.jpg";
  testing::write_solid_png(good, 300, 200, {10, 20, 30});
  // Starts like a JPEG but holds no picture, so decoding fails. The space matters: without it the
  // "da" of "damaged" would be read as part of the last hex escape.
  testing::write_file(corrupt, "\xFF\xD8\xFF\xE0 damaged");
  // These bytes are no picture either; the file only has to exist for "kept" to be skipped.
  testing::write_file(existing, "a thumbnail already");

  const std::vector<PhotoItem> photos{
      photo("a/b:c", (originals / "gone.jpg").string(), good.string()),          // stale path: made
      photo("kept", existing.string(), good.string()),                           // has one: skipped
      photo("no-original", std::nullopt, (originals / "missing.png").string()),  // skipped
      photo("bad", std::nullopt, corrupt.string()),                              // fails
  };
  for (const PhotoItem& p : photos) {
    testing::insert_photo(
        f, {.photo_id = p.photo_id,
            .group_id = "g",
            .local_original_sql = p.local_original_path ? sql_text(*p.local_original_path) : "NULL",
            .local_thumbnail_sql =
                p.local_thumbnail_path ? sql_text(*p.local_thumbnail_path) : "NULL"});
  }
  generate_missing_thumbnails(f.database, f.dirs(), "u", photos, kClock);

  // The characters "/" and ":" of the id become "_" in the file name, while the row and the log
  // keep the id as it is.
  const fs::path made = f.dirs().users / "u" / "groups" / "g" / "thumbnails" / "a_b_c.jpg";
  EXPECT_TRUE(fs::exists(made));
  EXPECT_EQ(f.query_text("SELECT local_thumbnail_path FROM photos WHERE photo_id = 'a/b:c'"),
            made.string());
  // Storing the thumbnail must not disturb the full-size path, nor lower the state from "original"
  // to "thumbnail".
  EXPECT_EQ(f.query_text("SELECT local_original_path FROM photos WHERE photo_id = 'a/b:c'"),
            good.string());
  EXPECT_EQ(f.query_text("SELECT download_state FROM photos WHERE photo_id = 'a/b:c'"), "original");
  EXPECT_EQ(f.query_text("SELECT local_thumbnail_path FROM photos WHERE photo_id = 'bad'"), "NULL");
  for (const char* skipped : {"kept.jpg", "no-original.jpg", "bad.jpg"}) {
    EXPECT_FALSE(fs::exists(made.parent_path() / skipped)) << skipped;
  }

  const std::string log = log_text(f);
  // regex_match has to cover the whole text, so these are the only two lines: skipped photos log
  // nothing, and the good photo comes before the bad one, as in the list.
  EXPECT_TRUE(std::regex_match(
      log, std::regex("\\[[^\\]]+\\] thumbnail_gen photo_id=a/b:c status=ok elapsed_ms=[0-9]+\n"
                      "\\[[^\\]]+\\] thumbnail_gen photo_id=bad status=failed\n")))
      << log;
}

TEST(MissingThumbnails, AnEmptyListDoesNothing) {
  DbFixture f;
  generate_missing_thumbnails(f.database, f.dirs(), "u", {}, kClock);
  EXPECT_EQ(log_text(f), "");
  // Even the user's folder is not created when there is nothing to make.
  EXPECT_FALSE(fs::exists(f.dirs().users / "u"));
}

}  // namespace
}  // namespace tovanel
