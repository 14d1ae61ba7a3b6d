// Rows whose paths were lost between a download and its write get them back
// from the files in the group's folders.
#include "sync/local_path_repair.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/db_fixture.hpp"
#include "support/photo_rows.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::DbFixture;
using testing::insert_group;
using testing::insert_photo;

struct RepairFixture {
  DbFixture f;
  std::optional<PhotoPathWriter> paths;

  fs::path folder(const std::string& user, const std::string& group, const std::string& kind) {
    return f.dirs().users / user / "groups" / group / kind;
  }
  void place(const fs::path& file) {
    fs::create_directories(file.parent_path());
    testing::write_file(file, "picture");
  }
  std::string column(std::string_view photo_id, std::string_view name) {
    return f.query_text(fmt::format("SELECT {} FROM photos WHERE photo_id = '{}'", name, photo_id))
        .value_or("<no row>");
  }
};

TEST(LocalPathRepair, MissingPathsComeBackFromTheFilesThatAreThere) {
  RepairFixture r;
  insert_group(r.f, {.group_id = "g"});
  insert_group(r.f, {.group_id = "theirs", .user_id = "v"});
  struct Case {
    const char* photo_id;
    const char* stored_thumbnail;  // SQL
    const char* stored_original;   // SQL
    const char* thumbnail_file;    // in the thumbnails folder, or null
    const char* original_file;     // in the originals folder, or null
    const char* thumbnail_after;   // file name, or the stored text
    const char* original_after;
    const char* state_after;
  };
  const std::vector<Case> cases{
      {"both", "NULL", "NULL", "both.jpg", "both.png", "both.jpg", "both.png", "original"},
      {"thumb", "NULL", "NULL", "thumb.webp", nullptr, "thumb.webp", "NULL", "thumbnail"},
      // The full-size file's row was written; only the thumbnail's was lost.
      {"late", "NULL", "'/kept/o.jpg'", "late.jpg", "late.jpg", "late.jpg", "/kept/o.jpg",
       "thumbnail"},
      {"stored", "'/kept/t.jpg'", "NULL", "stored.jpg", "stored.heic", "/kept/t.jpg", "stored.heic",
       "original"},
      // Nothing there: the row is left as it is.
      {"absent", "NULL", "NULL", nullptr, nullptr, "NULL", "NULL", "none"},
      // Another photo's file, and a temporary one, are not this photo's.
      {"near", "NULL", "NULL", "near2.jpg", ".near.jpg.1234.tmp", "NULL", "NULL", "none"},
  };
  for (const Case& c : cases) {
    insert_photo(r.f, {.photo_id = c.photo_id,
                       .group_id = "g",
                       .local_original_sql = c.stored_original,
                       .local_thumbnail_sql = c.stored_thumbnail});
    r.f.exec(
        fmt::format("UPDATE photos SET download_state = 'none' WHERE photo_id = '{}'", c.photo_id));
    if (c.thumbnail_file) r.place(r.folder("u", "g", "thumbnails") / c.thumbnail_file);
    if (c.original_file) r.place(r.folder("u", "g", "originals") / c.original_file);
  }
  // Another user's photo with its file in that user's folders stays untouched.
  insert_photo(r.f, {.photo_id = "x", .group_id = "theirs"});
  r.place(r.folder("v", "theirs", "thumbnails") / "x.jpg");

  EXPECT_EQ(repair_local_paths_from_files(r.f.database, r.f.dirs(), "u", r.paths), 4u);
  const auto expected_path = [&](const char* after, const char* kind) {
    const std::string text = after;
    if (text == "NULL" || text.starts_with("/")) return text;
    return (r.folder("u", "g", kind) / text).string();
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r.column(c.photo_id, "local_thumbnail_path"),
              expected_path(c.thumbnail_after, "thumbnails"))
        << c.photo_id;
    EXPECT_EQ(r.column(c.photo_id, "local_original_path"),
              expected_path(c.original_after, "originals"))
        << c.photo_id;
    EXPECT_EQ(r.column(c.photo_id, "download_state"), c.state_after) << c.photo_id;
  }
  EXPECT_EQ(r.column("x", "local_thumbnail_path"), "NULL");
  // A second look finds nothing more to do.
  EXPECT_EQ(repair_local_paths_from_files(r.f.database, r.f.dirs(), "u", r.paths), 0u);
}

TEST(LocalPathRepair, RowsBeyondTheFirstPagesAreRepairedToo) {
  // More rows than a few pages and batches hold, over two groups, with a row
  // that has its file between rows that have none.
  RepairFixture r;
  insert_group(r.f, {.group_id = "g"});
  insert_group(r.f, {.group_id = "h"});
  constexpr int kRows = 1'234;
  r.f.exec(fmt::format(
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < {}) "
      "INSERT INTO photos (photo_id, group_id, uploader_id, uploader_name) "
      "SELECT printf('p%05d', i), CASE WHEN i < 700 THEN 'g' ELSE 'h' END, 'u', 'Uploader' FROM n",
      kRows));
  std::size_t with_file = 0;
  for (int i = 0; i < kRows; ++i) {
    if (i % 3 == 1) continue;
    r.place(r.folder("u", i < 700 ? "g" : "h", "originals") / fmt::format("p{:05}.jpg", i));
    ++with_file;
  }
  EXPECT_EQ(repair_local_paths_from_files(r.f.database, r.f.dirs(), "u", r.paths), with_file);
  EXPECT_EQ(r.f.query_text("SELECT COUNT(*) FROM photos WHERE local_original_path IS NOT NULL"),
            std::to_string(with_file));
  EXPECT_EQ(r.column("p01233", "local_original_path"),
            (r.folder("u", "h", "originals") / "p01233.jpg").string());
}

TEST(LocalPathRepair, IdsThatAreNoPlainFileNameAreLookedUpSanitised) {
  RepairFixture r;
  insert_group(r.f, {.group_id = "g/1"});
  insert_photo(r.f, {.photo_id = "a/b", .group_id = "g/1"});
  r.place(r.f.dirs().users / "u" / "groups" / "g_1" / "originals" / "a_b.jpg");
  EXPECT_EQ(repair_local_paths_from_files(r.f.database, r.f.dirs(), "u", r.paths), 1u);
  EXPECT_EQ(r.column("a/b", "local_original_path"),
            (r.f.dirs().users / "u" / "groups" / "g_1" / "originals" / "a_b.jpg").string());
}

}  // namespace
}  // namespace tovanel
