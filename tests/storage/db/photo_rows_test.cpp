// Photo pages, the row reader and the selected-photo lists.
#include "storage/db/photo_rows.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/db_fixture.hpp"
#include "support/photo_rows.hpp"

namespace tovanel {
namespace {

using testing::DbFixture;
using testing::insert_group;
using testing::insert_photo;

// Keeps the order of the photos, so comparing its result checks the sorting as well as the
// selection.
std::vector<std::string> ids_of(const std::vector<PhotoItem>& photos) {
  std::vector<std::string> ids;
  for (const auto& photo : photos) ids.push_back(photo.photo_id);
  return ids;
}

// u owns g1, g2 and the deleted g3; v owns h.
void seed_groups_and_photos(DbFixture& f) {
  insert_group(f, {.group_id = "g1"});
  insert_group(f, {.group_id = "g2"});
  insert_group(f, {.group_id = "g3", .deleted_at_sql = "'2024-02-02 00:00:00'"});
  insert_group(f, {.group_id = "h", .user_id = "v"});
  insert_photo(f, {.photo_id = "a", .group_id = "g1", .uploaded_at_sql = "'2024-03-03'"});
  insert_photo(f, {.photo_id = "b", .group_id = "g2", .uploaded_at_sql = "'2024-03-02'"});
  // No upload time: its updated_at orders it.
  insert_photo(f, {.photo_id = "c", .group_id = "g1", .updated_at_sql = "'2024-03-04'"});
  // This photo and the two after it must stay out of u's pages: one is deleted itself, one sits in
  // a deleted group, and one belongs to another user's group.
  insert_photo(f, {.photo_id = "gone", .group_id = "g1", .deleted_at_sql = "'2024-01-01'"});
  insert_photo(f, {.photo_id = "in-deleted-group", .group_id = "g3"});
  insert_photo(f, {.photo_id = "other-user", .group_id = "h"});
}

TEST(PhotoPage, GroupFilterAndLiveRows) {
  struct Case {
    std::string name;
    std::optional<std::vector<std::string>> groups;
    std::vector<std::string> ids;
  };
  // Ids are trimmed, Unicode spaces included, and blank ones are dropped. If nothing is left, the
  // filter counts as absent and all photos come back. An id that is merely unknown remains a
  // filter and matches nothing, so the two cases must not be confused.
  const std::vector<Case> cases{
      {"no filter", std::nullopt, {"c", "a", "b"}},
      {"empty filter", std::vector<std::string>{}, {"c", "a", "b"}},
      {"blank ids act as no filter",
       std::vector<std::string>{"", "  ", "\u3000\t"},
       {"c", "a", "b"}},
      {"ids are trimmed", std::vector<std::string>{" g2\u00a0"}, {"b"}},
      {"repeated id", std::vector<std::string>{"g2", "g2"}, {"b"}},
      {"unknown id beside a known one", std::vector<std::string>{"g1", "nope"}, {"c", "a"}},
      {"unknown id only", std::vector<std::string>{"nope"}, {}},
      {"deleted group", std::vector<std::string>{"g3"}, {}},
      {"another user's group", std::vector<std::string>{"h"}, {}},
  };
  DbFixture f;
  seed_groups_and_photos(f);
  for (const auto& c : cases) {
    auto page = fetch_photo_page(f.database, f.dirs(), "u", 0, 50, c.groups);
    ASSERT_TRUE(page) << c.name << ": " << page.error();
    EXPECT_EQ(ids_of(page->photos), c.ids) << c.name;
    // The total follows the filter too, and an id given twice does not count its photos twice.
    EXPECT_EQ(page->total_count, c.ids.size()) << c.name;
    EXPECT_EQ(page->offset, 0u);
    EXPECT_EQ(page->limit, 50u);
  }
}

TEST(PhotoPage, OffsetAndLimitEchoTheRequest) {
  DbFixture f;
  seed_groups_and_photos(f);
  struct Case {
    std::uint32_t offset, limit;
    std::vector<std::string> ids;
  };
  // Of c, a, b the page at offset 1 with limit 1 holds a. An offset at or past the end, or a limit
  // of 0, gives an empty page and no error, while the total stays 3.
  for (const Case& c : std::vector<Case>{{1, 1, {"a"}},
                                         {3, 10, {}},
                                         {9, 10, {}},
                                         {0, 0, {}},
                                         {0, kAllPhotosLimit, {"c", "a", "b"}}}) {
    auto page = fetch_photo_page(f.database, f.dirs(), "u", c.offset, c.limit, std::nullopt);
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(ids_of(page->photos), c.ids) << c.offset << "/" << c.limit;
    EXPECT_EQ(page->total_count, 3u);
    EXPECT_EQ(page->offset, c.offset);
    EXPECT_EQ(page->limit, c.limit);
  }
  // A user without groups gets an empty page, not a failure.
  auto nobody = fetch_photo_page(f.database, f.dirs(), "nobody", 0, 10, std::nullopt);
  ASSERT_TRUE(nobody);
  EXPECT_TRUE(nobody->photos.empty());
  EXPECT_EQ(nobody->total_count, 0u);
}

// Duplicates are removed after the page has been read, so offset, limit and total count rows of
// the table, not the photos that remain.
TEST(PhotoPage, OneRowPerLocalOriginalWithinAPageWhileTheCountKeepsAll) {
  DbFixture f;
  insert_group(f, {.group_id = "g"});
  insert_photo(f, {.photo_id = "p1",
                   .group_id = "g",
                   .uploaded_at_sql = "'4'",
                   .local_original_sql = "'/pics/same.jpg'"});
  // No local original here: a photo without a path is not a duplicate of anything.
  insert_photo(f, {.photo_id = "p2", .group_id = "g", .uploaded_at_sql = "'3'"});
  insert_photo(f, {.photo_id = "p3",
                   .group_id = "g",
                   .uploaded_at_sql = "'2'",
                   .local_original_sql = "'/pics/same.jpg'"});
  insert_photo(f, {.photo_id = "p4",
                   .group_id = "g",
                   .uploaded_at_sql = "'1'",
                   .local_original_sql = "'/pics/same.jpg'"});
  // Compared byte for byte: another spelling is another file here.
  insert_photo(f, {.photo_id = "p5",
                   .group_id = "g",
                   .uploaded_at_sql = "'0'",
                   .local_original_sql = "'/pics/SAME.jpg'"});

  auto page = fetch_photo_page(f.database, f.dirs(), "u", 0, 10, std::nullopt);
  ASSERT_TRUE(page) << page.error();
  // p3 and p4 repeat the path of p1 and are dropped, so the first and newest row represents the
  // file. The total still counts all 5.
  EXPECT_EQ(ids_of(page->photos), (std::vector<std::string>{"p1", "p2", "p5"}));
  EXPECT_EQ(page->total_count, 5u);

  // Only within one page: the next page may show the same file again.
  auto second = fetch_photo_page(f.database, f.dirs(), "u", 2, 2, std::nullopt);
  ASSERT_TRUE(second);
  // Offset 2 and limit 2 read p3 and p4. Both have the same path, so only p3 is left. A page
  // shorter than its limit is therefore not a sign of the end: p5 still follows.
  EXPECT_EQ(ids_of(second->photos), (std::vector<std::string>{"p3"}));
}

TEST(PhotoPage, PhotosOfTheSameTimeAppearExactlyOnceAcrossPages) {
  DbFixture f;
  insert_group(f, {.group_id = "folder", .group_type = "local"});
  std::vector<std::string> ids;
  // 37 and 61 share no factor, so the products modulo 61 hit each number from 0 to 60 once, in
  // mixed order: 0, 37, 13 and so on. Insertion order thus differs from id order and cannot make
  // the test pass by accident.
  for (int i = 0; i < 61; ++i) ids.push_back(fmt::format("photo-{:02}", (i * 37) % 61));
  for (const auto& id : ids) {
    insert_photo(f, {.photo_id = id, .group_id = "folder", .uploaded_at_sql = "'2024-05-05'"});
  }
  std::vector<std::string> seen;
  // Nine pages start at offsets 0, 7 and so on up to 56; the last holds the remaining 5 photos.
  // Without a fixed order among equal times, a photo could turn up on two pages or on none.
  for (std::uint32_t offset = 0; offset < 61; offset += 7) {
    auto page = fetch_photo_page(f.database, f.dirs(), "u", offset, 7, std::nullopt);
    ASSERT_TRUE(page) << page.error();
    for (auto& id : ids_of(page->photos)) seen.push_back(id);
  }
  // The numbers are padded to two digits, so text order is also numeric order.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(seen, ids);  // each once, and in photo id order among equal times

  auto first = fetch_first_photo_page(f.database, f.dirs(), "u");
  ASSERT_TRUE(first);
  // The first page is full because 61 photos are at least as many as it takes.
  EXPECT_EQ(first->size(), kFirstPhotoPageSize);
}

TEST(PhotoRow, EveryColumnAndTheMetadataRule) {
  DbFixture f;
  insert_group(f, {.group_id = "g"});
  f.exec(
      "INSERT INTO photos (photo_id, group_id, uploader_id, uploader_name, caption, "
      "thumbnail_remote_url, original_remote_url, thumbnail_object_key, original_object_key, "
      "local_thumbnail_path, local_original_path, uploaded_at, download_state, liked_by) VALUES "
      "('p', 'g', 'up', 'Ana', 'hi', 'tr', 'or', 'tk', 'ok', '/t.jpg', '/o.jpg', '2024', "
      "'downloaded', '[\"x\"]')");
  // Values go in by position, so this insert depends on the column order of the table. The stored
  // ratio of 4 does not fit 4000 x 3000 on purpose of the check: the expected 4.0 shows that it is
  // read from the row and not worked out again.
  f.exec(
      "INSERT INTO photo_analysis VALUES ('p', '/o.jpg', 4000, 3000, 'landscape', 4, 1, 'm', 'h', "
      "-33.5, 151.25, '\"Canon\"', '\"EOS\"', '\"Canon\" \"EOS\"', 'then', 'now')");
  auto page = fetch_photo_page(f.database, f.dirs(), "u", 0, 1, std::nullopt);
  ASSERT_TRUE(page) << page.error();
  ASSERT_EQ(page->photos.size(), 1u);
  // Fields are filled by position too; a field added or moved in PhotoItem or PhotoMetadata has to
  // be matched here. Columns the insert leaves out come back as no value or 0.
  const PhotoItem expected{"p",
                           "g",
                           "up",
                           "Ana",
                           "hi",
                           "tr",
                           "or",
                           "tk",
                           "ok",
                           "/t.jpg",
                           "/o.jpg",
                           std::nullopt,
                           std::nullopt,
                           0,
                           "2024",
                           "downloaded",
                           PhotoMetadata{4000u, 3000u, "landscape", 4.0, "then", -33.5, 151.25,
                                         "\"Canon\"", "\"EOS\"", "\"Canon\" \"EOS\""}};
  EXPECT_EQ(page->photos.front(), expected);
}

TEST(PhotoRow, AnalysisColumnsDecideTheMetadataOrFailTheRead) {
  struct Case {
    std::string name;
    std::string set_sql;  // the analysis row's values after photo_id
    bool reads;
    bool has_metadata;
  };
  // Time and aspect ratio alone do not make metadata, but a single other fact such as a camera
  // model does. Sizes must fit 32 unsigned bits: 4294967295 is the largest accepted, 4294967296
  // and -1 fail the read. X'C3' begins a two-byte UTF-8 character that never ends, and the cast
  // makes it text, so it fails for its encoding and not for its type.
  const std::vector<Case> cases{
      {"no analysis row", "", true, false},
      {"only time and aspect ratio", "aspect_ratio = 1.5, analyzed_at = 'then'", true, false},
      {"only a camera model", "camera_model = 'X'", true, true},
      {"only a latitude", "gps_latitude = 1", true, true},
      {"width at the top of the range", "width = 4294967295", true, true},
      {"negative width", "width = -1", false, false},
      {"width beyond 32 bits", "height = 4294967296", false, false},
      {"text width", "width = 'wide'", false, false},
      {"text aspect ratio", "width = 1, aspect_ratio = 'wide'", false, false},
      {"blob in a text column", "orientation = X'00'", false, false},
      {"text that is not UTF-8", "camera_make = CAST(X'C3' AS TEXT)", false, false},
  };
  DbFixture f;
  insert_group(f, {.group_id = "g"});
  insert_photo(f, {.photo_id = "p", .group_id = "g"});
  for (const auto& c : cases) {
    f.exec("DELETE FROM photo_analysis");
    if (!c.set_sql.empty()) {
      // Starts from a row with only the required columns, so each case sets just the values it is
      // about.
      f.exec(
          "INSERT INTO photo_analysis (photo_id, analyzed_at, updated_at) VALUES ('p', 'x', 'x')");
      f.exec("UPDATE photo_analysis SET " + c.set_sql);
    }
    auto page = fetch_photo_page(f.database, f.dirs(), "u", 0, 5, std::nullopt);
    // One bad analysis row fails the whole page; it is not skipped or shown without metadata.
    ASSERT_EQ(page.has_value(), c.reads) << c.name;
    if (!c.reads) continue;
    ASSERT_EQ(page->photos.size(), 1u) << c.name;
    EXPECT_EQ(page->photos[0].metadata.has_value(), c.has_metadata) << c.name;
  }
}

TEST(PhotoRow, RequiredTextsAreText) {
  DbFixture f;
  insert_group(f, {.group_id = "g"});
  // X'41' is a blob holding the byte of the letter A. It would be readable as text, yet the type
  // alone makes the read fail.
  f.exec(
      "INSERT INTO photos (photo_id, group_id, uploader_id, uploader_name) VALUES ('p', 'g', 'up', "
      "X'41')");
  auto page = fetch_photo_page(f.database, f.dirs(), "u", 0, 5, std::nullopt);
  ASSERT_FALSE(page);
  // The error has to name the column, so that the bad value can be found.
  EXPECT_NE(page.error().find("uploader_name"), std::string::npos) << page.error();
}

TEST(SelectedPhotos, SelectionOrderAcrossAndWithinGroups) {
  DbFixture f;
  insert_group(f, {.group_id = "g1"});
  insert_group(f, {.group_id = "g2", .deleted_at_sql = "'gone'"});
  for (const auto* id : {"a", "b", "c", "d"}) insert_photo(f, {.photo_id = id, .group_id = "g1"});
  insert_photo(f, {.photo_id = "x", .group_id = "g2"});
  insert_photo(f, {.photo_id = "dead", .group_id = "g1", .deleted_at_sql = "'gone'"});
  // The fourth value is the position and the fifth the time. Position 1 holds x and b, and x comes
  // first with the earlier time; position 2 holds a and d, position 5 holds c. The deleted and the
  // missing photo drop out without an error, and v's selection is not mixed in.
  f.exec(
      "INSERT INTO group_selected_photos VALUES "
      "('u', 'g1', 'b', 1, '2024-01-02', 'n'), ('u', 'g1', 'a', 2, '2024-01-01', 'n'), "
      "('u', 'g1', 'dead', 3, '2024-01-01', 'n'), ('u', 'g1', 'missing', 4, '2024-01-01', 'n'), "
      "('u', 'g1', 'c', 5, '2024-01-01', 'n'), "
      "('u', 'g2', 'x', 1, '2024-01-01', 'n'), ('u', 'g2', 'd', 2, '2024-01-01', 'n'), "
      "('v', 'g1', 'a', 1, '2024-01-01', 'n')");

  auto all = fetch_all_selected_photos(f.database, f.dirs(), "u");
  ASSERT_TRUE(all) << all.error();
  // Position first, then the time the selection was written; the deleted
  // group's selection still counts.
  EXPECT_EQ(ids_of(*all), (std::vector<std::string>{"x", "b", "a", "d", "c"}));

  auto one = fetch_group_selected_photos(f.database, f.dirs(), "u", "g1");
  ASSERT_TRUE(one) << one.error();
  // The group is that of the selection, not of the photo: d lies in g1 but was selected under g2,
  // so it is absent here. Gaps left by dropped photos do not matter.
  EXPECT_EQ(ids_of(*one), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_TRUE(fetch_group_selected_photos(f.database, f.dirs(), "w", "g1")->empty());
}

TEST(PhotoPageHelpers, FilterCleaningAndPageDeduplication) {
  // Cleaning trims and drops blanks, here also an em space, but keeps order and repeats: "a" stays
  // twice.
  EXPECT_EQ(clean_group_id_filter({" a ", "", "\u2003", "b", "a"}),
            (std::vector<std::string>{"a", "b", "a"}));
  std::vector<PhotoItem> rows(4);
  rows[0].photo_id = "1";
  rows[1].photo_id = "2";
  rows[1].local_original_path = "/x";
  rows[2].photo_id = "3";
  rows[3].photo_id = "4";
  rows[3].local_original_path = "/x";
  // Rows 1 and 3 have no path and both stay. Row 4 shares "/x" with row 2, and the earlier one
  // wins.
  EXPECT_EQ(ids_of(collect_photo_page_items(rows)), (std::vector<std::string>{"1", "2", "3"}));
}

}  // namespace
}  // namespace tovanel
